"""The package logger "vx-media-dcr", on the standard error stream.

It logs counts, column and file names and timings; never values of a
dataset (ids, rows, cells), since debug mode hands the log to room users."""

import logging
import sys

LOGGER_NAME = "vx-media-dcr"
LOG_FORMAT = "%(asctime)s - %(name)s - %(levelname)s: %(message)s"
DATE_FORMAT = "%Y-%m-%d %H:%M:%S"

_logger = None


def get_logger():
    global _logger
    if _logger is None:
        logger = logging.getLogger(LOGGER_NAME)
        logger.setLevel(logging.DEBUG)
        # A process that loads the package twice keeps one handler.
        for handler in [h for h in logger.handlers if getattr(h, "vx_media_dcr", False)]:
            logger.removeHandler(handler)
        handler = logging.StreamHandler(sys.stderr)
        handler.vx_media_dcr = True
        handler.setFormatter(logging.Formatter(LOG_FORMAT, DATE_FORMAT))
        logger.addHandler(handler)
        logger.propagate = False
        _logger = logger
    return _logger
