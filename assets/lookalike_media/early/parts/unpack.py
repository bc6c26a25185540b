# ruff: noqa: F821
# The part of the early lookalike run scripts that unpacks the package; the
# script that includes it defines ROOT and imports os first.
import glob
import sys
import tarfile

# The room mounts its package archive as "vx_media_dcr-<version>.tar.gz",
# whose top folder has the same name; the package lies inside it.
(ARCHIVE,) = glob.glob(glob.escape(ROOT + "/input") + "/vx_media_dcr-*.tar.gz")
PACKAGE = os.path.basename(ARCHIVE)[:-len(".tar.gz")]
with tarfile.open(ARCHIVE) as archive:
    # Nothing lands outside the folder, whatever the archive holds; a Python
    # without the data filter unpacks as before.
    if hasattr(tarfile, "data_filter"):
        archive.extractall(ROOT + "/tmp", filter="data")
    else:
        archive.extractall(ROOT + "/tmp")
sys.path.append(ROOT + "/tmp/" + PACKAGE)
