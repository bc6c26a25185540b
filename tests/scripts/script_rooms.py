"""Running the run scripts of a room as its containers run them, in-process:
each node gets a fresh root (input, output, scratch, tmp) whose /input holds
the outputs of the nodes it mounts, the files the test writes, the room's
configuration and the package archive; the script runs with TZR_TEST_ROOT
set to that root and the container image's packages replaced by the
doubles, and its status and error output are kept."""

import contextlib
import copy
import json
import runpy
import shutil
import sys

import pytest

from media_fixtures import _forget_package
from room_helpers import image, read_room, static_content
from script_helpers import DOUBLES, shipped_script


class NoStreams:
    """What a module-wide build reads in place of pytest's capfd: it reads
    no streams; the tests capture their own."""

    class _Captured:
        err = ""

    def readouterr(self):
        return self._Captured()


class ScriptRoom:
    """The nodes of one room. A kind of room gives `configuration(root)`
    (writes its configuration file under /input) and, through `run` and
    `fails`, the script and archive a node runs."""

    def __init__(self, base, monkeypatch, capfd=None, env=None):
        self.base, self.monkeypatch = base, monkeypatch
        self.capfd = capfd if capfd is not None else NoStreams()
        self.env = dict(env or {})
        self.outputs = {}
        self.stderr = ""

    def configuration(self, root):
        """Writes the room's configuration file under `root`/input."""

    def prepare(self, node, mounts=(), files=None):
        """A fresh root for `node`: each mount "node" or "node:folder" is the
        output of that node copied under /input/<folder or node>; each file
        is written by its function, given its path under /input."""
        root = self.base / node
        if root.exists():
            shutil.rmtree(root)
        for sub in ("input", "output", "scratch", "tmp"):
            (root / sub).mkdir(parents=True)
        for mount in mounts:
            source, _, path = mount.partition(":")
            shutil.copytree(self.outputs[source], root / "input" / (path or source))
        for path, write in (files or {}).items():
            write(root / "input" / path)
        self.configuration(root)
        return root

    def execute(self, root, code, package, script_file="run.py"):
        """Runs the script `code` with the archive `package` in `root`; the
        exit status (0, or the status the script exits with)."""
        (root / "input" / "vx_media_dcr.tar.gz").write_bytes(package)
        (root / "input" / script_file).write_bytes(code)
        return self.run_script_file(root, script_file)

    def run_script_file(self, root, script_file):
        """Runs the script /input/`script_file` of `root` as the node's
        process; its exit status."""
        self.monkeypatch.setenv("TZR_TEST_ROOT", str(root))
        for name, value in self.env.items():
            self.monkeypatch.setenv(name, value)
        if str(DOUBLES) not in sys.path:
            self.monkeypatch.syspath_prepend(str(DOUBLES))
        saved = list(sys.path)
        _forget_package()
        self.capfd.readouterr()
        try:
            runpy.run_path(str(root / "input" / script_file), run_name="__main__")
            status = 0
        except SystemExit as stop:
            status = stop.code if isinstance(stop.code, int) else 1
        finally:
            sys.path[:] = saved
            _forget_package()
        self.stderr = self.capfd.readouterr().err
        return status


class ConfiguredRoom(ScriptRoom):
    """A room of `version` whose nodes read "lm_dcr_config.json" (`config`,
    which a test may change between runs) and draw their noise from the
    result hash `result_hash`. A kind of room gives `script(name)`, the
    source of a computation's run script, and `archive()`."""

    def __init__(self, base, monkeypatch, capfd, version, config, result_hash):
        super().__init__(base, monkeypatch, capfd, env={"RESULT_HASH_HASH": result_hash})
        self.version = version
        self.config = config

    def script(self, name):
        raise NotImplementedError

    def archive(self):
        raise NotImplementedError

    def configuration(self, root):
        (root / "input" / "lm_dcr_config.json").write_text(json.dumps(self.config))

    def _run(self, name, root):
        return self.execute(root, shipped_script(self.script(name)), self.archive())

    def run(self, name, mounts=(), files=None, node=None):
        """Runs computation `name` as node `node` (`name` by default), which
        must succeed; its output folder."""
        node = node or name
        root = self.prepare(node, mounts, files)
        status = self._run(name, root)
        assert status == 0, self.stderr
        self.outputs[node] = root / "output"
        return root / "output"

    def fails(self, name, mounts=(), files=None):
        """Runs computation `name`, which must fail; its error output."""
        root = self.prepare(name + "_failing", mounts, files)
        assert self._run(name, root) == 1
        return self.stderr


def compiled_nodes(pb, room):
    """Every node of a compiled room (its room message): static contents by
    id, and the containers' mount points and commands."""
    statics, containers = {}, {}
    for element in room.initial_configuration.elements:
        if not element.HasField("ComputeNode") or not element.ComputeNode.HasField("Branch"):
            continue
        if element.ComputeNode.Branch.output_format == 0:  # raw: a static node
            statics[element.id] = static_content(pb, element)
        else:
            container = image(pb, element)
            containers[element.id] = ([(mp.path, mp.dependency) for mp in container.mount_points],
                                      list(container.command))
    return statics, containers


class CompiledRoom(ScriptRoom):
    """Runs a compiled room's containers (`compiled_nodes`), each in a root of
    its own, with the mounts its container names: static contents and the
    outputs of the nodes it depends on; a test writes the datasets of the
    leaves (and what a node upstream of those it runs would have written)."""

    def __init__(self, base, statics, containers, monkeypatch, capfd, env=None):
        super().__init__(base, monkeypatch, capfd, env)
        self.statics, self.containers = statics, containers

    def continued(self, base, monkeypatch, capfd):
        """A room for one test that goes on from this one: the same nodes,
        settings and attributes, the outputs so far, and the test's own
        folder and streams."""
        room = copy.copy(self)
        room.base, room.monkeypatch, room.capfd = base, monkeypatch, capfd
        room.outputs, room.stderr = dict(self.outputs), ""
        return room

    def _prepare(self, node, files, root_name):
        root = self.prepare(root_name)
        mounts, command = self.containers[node]
        for path, dependency in mounts:
            target = root / "input" / path
            if dependency in self.statics:
                target.write_bytes(self.statics[dependency])
            elif dependency in self.outputs:
                shutil.copytree(self.outputs[dependency], target)
        for path, write in (files or {}).items():
            target = root / "input" / path
            target.parent.mkdir(parents=True, exist_ok=True)
            write(target)
        return root, command[1].removeprefix("/input/")

    def run(self, node, files=None, name=None):
        """Runs container `node` (as `name`, `node` by default), which must
        succeed; its output folder."""
        root, script = self._prepare(node, files, name or node)
        assert self.run_script_file(root, script) == 0, self.stderr
        self.outputs[name or node] = root / "output"
        return root / "output"

    def fails(self, node, files=None):
        """Runs container `node`, which must fail; its error output."""
        root, script = self._prepare(node, files, node + "_failing")
        assert self.run_script_file(root, script) == 1
        return self.stderr


@contextlib.contextmanager
def room_run_up_to(pb, base, room, nodes, dataset_file, env=None):
    """A `CompiledRoom` of the compiled room `room` (its bytes) in which
    `nodes` have run, in order: (node, the names of the datasets it reads),
    each dataset written by `dataset_file(name)`. For a module-wide fixture:
    it patches for as long as the block lasts."""
    statics, containers = compiled_nodes(pb, read_room(pb, room))
    with pytest.MonkeyPatch.context() as patch:
        runner = CompiledRoom(base, statics, containers, patch, NoStreams(), env=env)
        for node, datasets in nodes:
            runner.run(node, files={name: dataset_file(name) for name in datasets})
        yield runner
