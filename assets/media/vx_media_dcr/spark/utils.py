"""Spark settings sized from the container and the running context, and the
writers of Spark outputs."""

import contextlib
import functools
import math
import operator
import os
import re
import shutil
import tempfile
import uuid
from typing import (TYPE_CHECKING, Any, Dict, Iterable, Iterator, List, Optional, Sequence, Tuple,
                    Union)

from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.paths import test_root
from ..common.user_lists import LINE_BREAKS, line_break_in_list

if TYPE_CHECKING:
    import pyarrow as pa
    from pyspark.sql import Column, DataFrame, SparkSession

GIB = 1 << 30
MIB = 1 << 20
DEFAULT_HEAP_SIZE_EXTRA_ROOM = GIB
FALLBACK_HEAP_SIZE_EXTRA_ROOM = 512 * MIB
FALLBACK_MEMORY = 4 * GIB
MIN_PARTITION_SIZE = 32 * MIB
TASKS_PER_CPU = 3
PARTITIONS_WITHOUT_INPUT = 200

# Below the test root when tests run the package (common/paths.py).
CGROUP_V2_LIMIT = "/sys/fs/cgroup/memory.max"
CGROUP_V1_LIMIT = "/sys/fs/cgroup/memory/memory.limit_in_bytes"


def _available_memory():
    import psutil

    return psutil.virtual_memory().available


def container_memory() -> int:
    """The container's memory limit in bytes."""
    for path in (test_root() + CGROUP_V2_LIMIT, test_root() + CGROUP_V1_LIMIT):
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                text = f.read().strip()
            if text == "max":
                return _available_memory()
            limit = int(text)
            # cgroup v1 writes "no limit" as a number near 2^63: more memory
            # than the machine has means no limit, not a JVM heap of exabytes.
            import psutil

            if limit > psutil.virtual_memory().total:
                return _available_memory()
            return limit
    print("Unable to determine available memory from cgroup, assuming 4G")
    return FALLBACK_MEMORY


def _parquet_file_size(path):
    import pyarrow.parquet as pq

    metadata = pq.ParquetFile(path).metadata
    return sum(metadata.row_group(g).column(c).total_uncompressed_size
               for g in range(metadata.num_row_groups)
               for c in range(metadata.num_columns))


def _parquet_size(path):
    """Uncompressed size of a Parquet file or of the Parquet files below a
    directory: what Spark holds in memory, not what the disk holds."""
    if os.path.isfile(path):
        return _parquet_file_size(path)
    if os.path.isdir(path):
        total = 0
        for entry in sorted(os.listdir(path)):
            child = os.path.join(path, entry)
            if os.path.isdir(child):
                total += _parquet_size(child)
            elif entry.endswith(".parquet"):
                total += _parquet_file_size(child)
        return total
    return 0


def input_size(path: str) -> int:
    if path.endswith(".parquet"):
        return _parquet_size(path)
    if os.path.isfile(path):
        return os.path.getsize(path)
    if os.path.isdir(path):
        return sum(os.path.getsize(os.path.join(folder, name))
                   for folder, _, names in os.walk(path) for name in names)
    raise ValueError(f"The path {path} is neither a file nor a directory.")


def get_spark_config(input_paths: Iterable[str],
                     heap_size_extra_room: Optional[int] = DEFAULT_HEAP_SIZE_EXTRA_ROOM
                     ) -> List[Tuple[str, str]]:
    """Spark settings for inputs of the given paths: the driver takes the
    container's memory but some room for the Python side, and partitions
    are as large as memory allows while every processor has at least three
    tasks (never below 32 MiB)."""
    extra_room = heap_size_extra_room or FALLBACK_HEAP_SIZE_EXTRA_ROOM
    spark_memory = container_memory() - extra_room
    driver_memory = spark_memory // 4096 * 4096
    cpus = os.cpu_count() or 1

    largest = max(input_size(path) for path in input_paths)
    if largest == 0:
        partitions = PARTITIONS_WITHOUT_INPUT
    else:
        max_target = max(MIN_PARTITION_SIZE,
                         int(0.5 * spark_memory / (TASKS_PER_CPU * cpus))) // MIB * MIB
        target = max_target
        while largest // target < TASKS_PER_CPU * cpus and target // 2 >= MIN_PARTITION_SIZE:
            target //= 2
        partitions = math.ceil(largest / target)
        print(f"File size: {largest}")
        print(f"Max target partition size: {max_target}")
        print(f"Target partition size: {target}")

    settings = [
        ("spark.sql.shuffle.partitions", str(partitions)),
        ("spark.default.parallelism", str(partitions)),
        ("spark.driver.cores", str(cpus)),
        ("spark.driver.memory", str(driver_memory)),
    ]
    print("Spark settings:")
    for key, value in settings:
        print(f"{key}: {value}")
    return settings


def _local_threads(master):
    local = re.fullmatch(r"local(?:\[(\*|\d+)(?:,\s*\d+)?\])?", master)
    if not local:
        return None
    threads = local.group(1)
    if threads is None:
        return 1
    return (os.cpu_count() or 1) if threads == "*" else int(threads)


def _registered_slots(ss):
    """The task slots of the executors registered with the running context
    (a local master's threads), or 0 when it cannot tell."""
    try:
        context = ss.sparkContext._jsc.sc()
        profile = context.resourceProfileManager().defaultResourceProfile()
        return int(context.maxNumConcurrentTasks(profile))
    except Exception:  # a context without a JVM behind it (or another engine)
        return 0


def task_slots(ss: "SparkSession") -> Optional[int]:
    """How many tasks the session runs at once: read from the running
    context (every registered executor's cores, or a local master's
    threads); before any executor has registered, the threads of a local
    master or the executors' cores when the settings give both their number
    and their size; None when nothing tells."""
    slots = _registered_slots(ss)
    if slots > 0:
        return slots
    master = ss.sparkContext.master
    threads = _local_threads(master)
    if threads is not None:
        return threads
    conf = ss.sparkContext.getConf()
    instances, cores = conf.get("spark.executor.instances"), conf.get("spark.executor.cores")
    if instances and cores:
        return int(instances) * int(cores)
    return None


def _byte_size(ss, text):
    return int(ss.sparkContext._jvm.org.apache.spark.network.util.JavaUtils.byteStringAsBytes(text))


def executor_partition_size(ss: "SparkSession", slots: int) -> int:
    """The partition size that one executor task can hold: half an
    executor's memory shared by three tasks per core, as the driver's
    settings are sized from its container, but from the memory and cores of
    the executors (in local mode the driver is the executor)."""
    conf = ss.sparkContext.getConf()
    local = _local_threads(ss.sparkContext.master) is not None
    memory = _byte_size(ss, conf.get("spark.driver.memory" if local else "spark.executor.memory",
                                     "1g"))
    cores: Union[str, int, None] = conf.get("spark.executor.cores")
    if local or not cores:
        executors = max(1, _executor_count(ss)) if not local else 1
        cores = max(1, slots // executors)
    target = int(0.5 * memory / (TASKS_PER_CPU * int(cores)))
    return max(MIN_PARTITION_SIZE, target // MIB * MIB)


def _executor_count(ss):
    try:
        # The driver is listed among the block managers too.
        return int(ss.sparkContext._jsc.sc().getExecutorMemoryStatus().size()) - 1
    except Exception:
        return 0


def _largest_input(paths):
    sizes = [input_size(p) for p in paths if p is not None and os.path.exists(p)]
    return max(sizes, default=0)


_PARALLELISM_SETTINGS = ("spark.sql.shuffle.partitions",
                         "spark.sql.adaptive.coalescePartitions.minPartitionNum",
                         "spark.sql.files.minPartitionNum")


@contextlib.contextmanager
def shuffle_parallelism(ss: "SparkSession",
                        input_paths: Sequence[Optional[str]] = ()) -> Iterator[None]:
    """While the block runs, every shuffle and file scan is split into at
    least three tasks per task slot of the running context (and never fewer
    than the session's own shuffle partitions, nor fewer than the largest of
    `input_paths` needs at the partition size an executor can hold), and
    adaptive execution may merge small shuffle partitions but not below one
    per slot.

    The run scripts size partitions from the input files and the driver's
    container, with a floor of 32 MiB: an input of a few ten MiB then gets a
    single shuffle partition and the whole join or aggregation runs on one
    core, although joins and grouping sets shuffle several times the input's
    size; and on a cluster the executors' memory, not the driver's, bounds a
    partition. The session's settings are put back afterwards."""
    slots = task_slots(ss)
    if not slots:
        yield
        return
    conf = ss.conf
    previous = {key: conf.get(key, None) for key in _PARALLELISM_SETTINGS}
    configured = int(previous["spark.sql.shuffle.partitions"] or 0)
    largest = _largest_input(input_paths)
    sized = math.ceil(largest / executor_partition_size(ss, slots)) if largest else 0
    conf.set("spark.sql.shuffle.partitions", str(max(configured, TASKS_PER_CPU * slots, sized)))
    conf.set("spark.sql.adaptive.coalescePartitions.minPartitionNum", str(slots))
    conf.set("spark.sql.files.minPartitionNum", str(slots))
    try:
        yield
    finally:
        for key, value in previous.items():
            if value is None:
                conf.unset(key)
            else:
                conf.set(key, value)


def _drop_spark_bookkeeping(folder):
    """Removes Spark's marker and checksum files and gives the part files
    names in the order Spark numbered them, so that a dataset's files do not
    change from run to run."""
    names = sorted(os.listdir(folder))
    for name in names:
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            _drop_spark_bookkeeping(path)
        elif name.startswith(("_", ".")):
            os.remove(path)
    parts = [n for n in sorted(os.listdir(folder)) if n.startswith("part-")
             and os.path.isfile(os.path.join(folder, n))]
    for index, name in enumerate(parts):
        suffix = name[name.index("."):] if "." in name else ""
        os.rename(os.path.join(folder, name), os.path.join(folder, f"part-{index:05d}{suffix}"))


SHARED_FOLDERS = ("the output and scratch folders must be shared by the Spark driver and "
                  "every executor")


def _incomplete(name):
    return MediaDcrError.from_safe(f"The dataset '{name}' did not reach its folder whole: "
                                   + SHARED_FOLDERS)


def _rows_in_parquet(folder):
    import pyarrow.parquet as pq

    total = 0
    for parent, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if not d.startswith(("_", "."))]
        total += sum(pq.ParquetFile(os.path.join(parent, n)).metadata.num_rows
                     for n in names if n.endswith(".parquet") and not n.startswith(("_", ".")))
    return total


def _part_files(path):
    """The Parquet files of a dataset written as one file or as one folder of
    part files (Spark's bookkeeping files aside), or None for anything the
    driver would read otherwise than Spark does: a path it does not see,
    nested folders (partitions) or files that are not named as Parquet."""
    if os.path.isfile(path):
        return [path]
    if not os.path.isdir(path):
        return None
    files = []
    for name in sorted(os.listdir(path)):
        if name.startswith(("_", ".")):
            continue
        child = os.path.join(path, name)
        if not os.path.isfile(child) or not name.endswith(".parquet"):
            return None
        files.append(child)
    return files


def parquet_value_counts(path: str, column: str) -> Optional[Dict[str, int]]:
    """How many rows hold each non-null value of the text column `column` of
    a Parquet dataset, read on the driver batch by batch: for a handful of
    counts over a dataset the driver sees (as it sees every dataset it
    writes), cheaper than a Spark job. None when the files are not laid out
    as `_part_files` expects or the column is not text in each of them; the
    caller then counts with Spark."""
    import pyarrow as pa
    import pyarrow.compute as pc
    import pyarrow.dataset as ds
    import pyarrow.parquet as pq

    files = _part_files(path)
    if files is None:
        return None
    for name in files:
        schema = pq.read_schema(name)
        if column not in schema.names or not pa.types.is_string(schema.field(column).type):
            return None
    counts: Dict[str, int] = {}
    if not files:
        return counts
    scanner = ds.dataset(files, format="parquet").scanner(columns=[column])
    for batch in scanner.to_batches():
        found = pc.value_counts(batch.column(0))
        for value, count in zip(found.field("values").to_pylist(),
                                found.field("counts").to_pylist()):
            if value is not None:
                counts[value] = counts.get(value, 0) + count
    return counts


def write_parquet_rows(rows: Sequence[Sequence[Any]], schema: "pa.Schema", output_dir: str,
                       name: str) -> str:
    """Writes a few rows computed on the driver as a dataset of one part
    file, laid out as `write_parquet` lays out Spark's: without a Spark job
    for what the driver holds already. A failed write leaves no dataset
    behind."""
    import pyarrow as pa
    import pyarrow.parquet as pq

    target = os.path.join(output_dir, name)
    shutil.rmtree(target, ignore_errors=True)
    columns = [pa.array([row[i] for row in rows], field.type) for i, field in enumerate(schema)]
    try:
        os.makedirs(target)
        pq.write_table(pa.Table.from_arrays(columns, schema=schema),
                       os.path.join(target, "part-00000.snappy.parquet"), compression="snappy")
    except BaseException:
        shutil.rmtree(target, ignore_errors=True)
        raise
    return target


def _observed(df, **aggregates):
    """`df` with its rows counted, and the named `aggregates` computed, by the
    action that writes it; and a function that returns them by name ("rows"
    for the count) once that action ran."""
    from pyspark.sql import Observation
    from pyspark.sql import functions as F

    observation = Observation(f"rows-{uuid.uuid4().hex}")
    columns = [F.count(F.lit(1)).alias("rows")]
    columns += [aggregate.alias(name) for name, aggregate in aggregates.items()]
    return df.observe(observation, *columns), lambda: observation.get


def write_parquet(df: "DataFrame", output_dir: str, name: str, temp_dir: Optional[str] = None,
                  partition_by: Optional[List[str]] = None) -> str:
    """Writes a dataset with Spark's own writer straight into the output
    folder, where the executors' files are committed; the driver then checks
    that every row written is in a file it sees, and refuses (removing what
    arrived) when the folder is not shared with every executor. A failed
    write leaves no dataset behind. `temp_dir` is no longer needed."""
    target = os.path.join(output_dir, name)
    counted, observed = _observed(df)
    writer = counted.write.mode("overwrite")
    if partition_by:
        writer = writer.partitionBy(*partition_by)
    try:
        writer.parquet(target)
        if _rows_in_parquet(target) != observed()["rows"]:
            raise _incomplete(name)
    except BaseException:
        shutil.rmtree(target, ignore_errors=True)
        raise
    _drop_spark_bookkeeping(target)
    return target


def write_df_as_single_file(df: "DataFrame", path: str, temp_dir: str,
                            order_by: Optional[Sequence["str | Column"]] = None,
                            columns: Optional[List[str]] = None) -> None:
    """Writes a user list at `path`: the frame's one column, one value a line,
    each as it is, then a line feed, as every list is written
    (common/user_lists.py). With `order_by` (column names or expressions) the
    rows come in that order, with `columns` the frame is first cut to that one
    column. A null is an empty line, as an empty id is.

    Spark's CSV writer is not used: it drops the spaces at either end of a
    value, and quotes and escapes commas, quotes and backslashes, so that the
    list would hold ids that nobody has."""
    from pyspark.sql import functions as F

    name = os.path.basename(path)
    scratch = tempfile.mkdtemp(dir=temp_dir)
    try:
        folder = os.path.join(scratch, name)
        single = df.repartition(1)
        if order_by:
            single = single.sortWithinPartitions(*order_by)
        if columns:
            single = single.select(*columns)
        if len(single.columns) != 1:
            raise ValueError(f"A user list is one column, not {len(single.columns)}")
        value = F.coalesce(F.col(single.columns[0]).cast("string"), F.lit(""))
        line_break = functools.reduce(operator.or_,
                                      [F.col("value").contains(mark) for mark in LINE_BREAKS])
        lines, observed = _observed(single.select(value.alias("value")),
                                    broken=F.count(F.when(line_break, 1)))
        lines.write.mode("overwrite").option("lineSep", "\n").text(folder)
        counts = observed()
        if counts["broken"]:
            raise line_break_in_list(name)
        parts = [n for n in os.listdir(folder) if n.startswith("part-")]
        assert len(parts) <= 1, "a single-partition write made more than one file"
        if not parts and counts["rows"]:
            # One task wrote every row, into a folder the driver does not see.
            raise _incomplete(name)
        if parts:
            shutil.move(os.path.join(folder, parts[0]), path)
        else:
            # Spark writes no part file for an empty frame.
            open(path, "wb").close()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    get_logger().debug("Wrote one file at '%s'", name)
