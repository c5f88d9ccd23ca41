#!/usr/bin/env python3
"""Installs the built package into a fresh Debian 12 root the way a user does
(`apt-get install ./olvarent_<version>_amd64.deb`) and runs what it installed there:

    install_test.py DEB

The root is made once with debootstrap from Debian's archive, brought up to date and kept as a
tarball in /var/cache/olvarent-ci (OLVARENT_CI_CACHE), named by a digest of what it holds; the
packages apt downloads into it are kept beside it, so a later run downloads only what changed.
Each run unpacks the tarball into a tmpfs, installs the package with its dependencies only (no
recommended packages: what the package declares must be enough), checks the program, the tool,
the thumbnailer and the desktop databases, removes the package and checks the databases again.

The whole run happens in a mount namespace of its own, so no mount it makes (the tmpfs, /proc,
/dev, the package cache) outlives it, however it ends; every mount is also undone on the way out,
and the empty folder the root was mounted on is removed only when nothing is mounted under it.
Needs root and a mount namespace: as another user, in a chroot or in a container that may not
make one, the test says why and exits 77, which CTest counts as skipped.
"""

import contextlib
import fcntl
import glob
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
SUITE = "bookworm"


def host_archive(suite):
    """The address this machine's own apt takes `suite` from (its deb822 .sources files, then its
    one-line .list files), so the root uses the archive the machine is set up with."""
    found = None
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as file:
            for stanza in file.read().split("\n\n"):
                fields = {}
                for line in stanza.splitlines():
                    if ":" in line and not line.startswith(("#", " ")):
                        name, value = line.split(":", 1)
                        fields[name.strip().lower()] = value.split()
                if "deb" in fields.get("types", []) and suite in fields.get("suites", []) \
                        and fields.get("enabled", ["yes"]) != ["no"] and fields.get("uris"):
                    found = found or fields["uris"][0]
    for path in ["/etc/apt/sources.list", *sorted(glob.glob("/etc/apt/sources.list.d/*.list"))]:
        if os.path.exists(path):
            with open(path) as file:
                for words in (line.split() for line in file):
                    if len(words) >= 3 and words[0] == "deb" and not words[1].startswith("[") \
                            and words[2] == suite:
                        found = found or words[1]
    return found


MIRROR = os.environ.get("OLVARENT_DEBIAN_MIRROR") or host_archive(SUITE)
SECURITY_MIRROR = os.environ.get("OLVARENT_DEBIAN_SECURITY_MIRROR") or \
    host_archive(f"{SUITE}-security")
# A desktop that shows thumbnails has the MIME and desktop databases before the program comes;
# with them in the base root, installing the package must run their triggers.
BASE_PACKAGES = ["shared-mime-info", "desktop-file-utils"]
# Changed whenever the way the base root is made changes, so that an old tarball is not reused.
BASE_RECIPE = "3"
CACHE = os.environ.get("OLVARENT_CI_CACHE", "/var/cache/olvarent-ci")
NAMESPACE_MARK = "OLVARENT_INSTALL_TEST_NAMESPACE"
THUMBNAIL_SIZE = 128


def log(message):
    print(message, flush=True)


def run(command, **kwargs):
    """Runs a command on the host, failing the test with its output when it fails."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            **kwargs)
    if result.returncode != 0:
        sys.stdout.write(result.stdout[-20000:])
        raise RuntimeError(f"{' '.join(command)} ended with status {result.returncode}")
    return result.stdout


def in_root(root, command, timeout=600):
    """Runs a command inside the root with a clean environment; returns (status, out, err)."""
    environment = ["PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "LANG=C.UTF-8",
                   "DEBIAN_FRONTEND=noninteractive"]
    result = subprocess.run(["chroot", root, "/usr/bin/env", "-i", *environment, *command],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            timeout=timeout)
    return result.returncode, result.stdout, result.stderr


def in_root_checked(root, command, timeout=1200):
    status, out, err = in_root(root, command, timeout)
    if status != 0:
        sys.stdout.write(out[-20000:] + err[-20000:])
        raise RuntimeError(f"{' '.join(command)} in the root ended with status {status}")
    return out


@contextlib.contextmanager
def locked(path):
    """Holds an exclusive lock on a file: developers of one machine share the cache."""
    with open(path, "a") as file:
        fcntl.flock(file, fcntl.LOCK_EX)
        yield


def mounts_under(root):
    with open("/proc/self/mountinfo") as mountinfo:
        targets = [line.split()[4] for line in mountinfo]
    return [t for t in targets if t == root or t.startswith(root + "/")]


@contextlib.contextmanager
def mounted(root, archives=None):
    """/proc and /dev for apt and the programs, the package cache when given."""
    done = []
    try:
        run(["mount", "-t", "proc", "proc", f"{root}/proc"])
        done.append(f"{root}/proc")
        run(["mount", "--bind", "/dev", f"{root}/dev"])
        done.append(f"{root}/dev")
        if archives:
            run(["mount", "--bind", archives, f"{root}/var/cache/apt/archives"])
            done.append(f"{root}/var/cache/apt/archives")
        yield
    finally:
        for target in reversed(done):
            if subprocess.run(["umount", target]).returncode != 0:
                subprocess.run(["umount", "--lazy", target])


@contextlib.contextmanager
def scratch_root(prefix):
    """A new folder for a root, in memory (a tmpfs of this run's mount namespace): unpacking and
    installing write nothing to disk, and deleting is unmounting. The folder itself is removed at
    the end, only when nothing is mounted under it any more."""
    root = tempfile.mkdtemp(prefix=prefix, dir="/var/tmp")
    try:
        run(["mount", "-t", "tmpfs", "-o", "size=3g,mode=0755", "olvarent-root", root])
        yield root
    finally:
        for target in sorted(mounts_under(root), reverse=True):
            if subprocess.run(["umount", target]).returncode != 0:
                subprocess.run(["umount", "--lazy", target])
        left = mounts_under(root)
        if left:
            raise RuntimeError(f"{root} left in place, still mounted: {', '.join(left)}")
        os.rmdir(root)


def prepare_root(root):
    """What every run needs in the root: the archive's suites, name resolution, no services."""
    with open(f"{root}/etc/apt/sources.list", "w") as sources:
        sources.write(f"deb {MIRROR} {SUITE} main\n"
                      f"deb {MIRROR} {SUITE}-updates main\n"
                      f"deb {SECURITY_MIRROR} {SUITE}-security main\n")
    shutil.copyfile("/etc/resolv.conf", f"{root}/etc/resolv.conf")
    # A root that lives for one run: dpkg need not flush every file it unpacks.
    with open(f"{root}/etc/dpkg/dpkg.cfg.d/olvarent-unsafe-io", "w") as file:
        file.write("force-unsafe-io\n")
    policy = f"{root}/usr/sbin/policy-rc.d"
    with open(policy, "w") as file:
        file.write("#!/bin/sh\nexit 101\n")
    os.chmod(policy, 0o755)


def base_tarball():
    """The cached base root, made first when no tarball holds what this recipe asks for."""
    recipe = "\n".join([SUITE, "minbase", MIRROR, SECURITY_MIRROR, *BASE_PACKAGES, BASE_RECIPE])
    key = hashlib.sha256(recipe.encode()).hexdigest()[:16]
    tarball = f"{CACHE}/{SUITE}-{key}.tar"
    with locked(f"{CACHE}/base.lock"):
        if os.path.exists(tarball):
            log(f"base root: {tarball}")
            return tarball
        log(f"base root: making {tarball} with debootstrap")
        started = time.monotonic()
        downloads = f"{CACHE}/debootstrap"
        os.makedirs(downloads, exist_ok=True)
        with scratch_root("olvarent-base.") as root:
            run(["debootstrap", "--variant=minbase", f"--include={','.join(BASE_PACKAGES)}",
                 f"--cache-dir={downloads}", SUITE, root, MIRROR])
            prepare_root(root)
            with mounted(root, f"{CACHE}/archives"):
                in_root_checked(root, ["apt-get", "update", "-qq"])
                in_root_checked(root, ["apt-get", "dist-upgrade", "-y", "-qq"])
            # What debootstrap downloaded and apt's binary caches are made again when needed.
            for leftover in glob.glob(f"{root}/var/cache/apt/archives/*.deb") + \
                    glob.glob(f"{root}/var/cache/apt/*.bin"):
                os.remove(leftover)
            for stale in glob.glob(f"{CACHE}/{SUITE}-*.tar"):
                os.remove(stale)
            run(["tar", "--numeric-owner", "-cf", tarball + ".part", "-C", root, "."])
            os.rename(tarball + ".part", tarball)
        log(f"base root made in {time.monotonic() - started:.0f} s")
        return tarball


def add_image(images, path, mime):
    with open(path, "rb") as file:
        images.append((mime, file.read()))


def write_board(folder, path):
    """A project showing one image of every format the program opens, so that the tool's decodes
    need every image plugin and library the package declares."""
    source = f"{folder}/source.png"
    run(["convert", "-size", "96x64", "gradient:#2a6fdb-#f2a93b", source])
    images = []
    add_image(images, source, "image/png")
    for extension, mime in [("jpg", "image/jpeg"), ("gif", "image/gif"), ("webp", "image/webp"),
                            ("bmp", "image/bmp"), ("ico", "image/x-icon")]:
        converted = f"{folder}/source.{extension}"
        run(["convert", source, converted])
        add_image(images, converted, mime)
    run(["avifenc", "--speed", "10", source, f"{folder}/source.avif"])
    add_image(images, f"{folder}/source.avif", "image/avif")
    svg = (b'<svg xmlns="http://www.w3.org/2000/svg" width="96" height="64">'
           b'<rect width="96" height="64" fill="#2a6fdb"/><circle cx="48" cy="32" r="20" '
           b'fill="#f2a93b"/></svg>')
    images.append(("image/svg+xml", svg))

    items, assets, offset = [], [], 0
    for index, (mime, data) in enumerate(images):
        items.append(f'{{"id":"i{index}","assetId":"a{index}","x":{index * 110},"y":0,'
                     f'"w":96,"h":64}}')
        assets.append(f'{{"id":"a{index}","mime":"{mime}","width":96,"height":64,'
                      f'"offset":{offset},"length":{len(data)}}}')
        offset += len(data)
    header = (f'{{"title":"Install check","view":{{"x":0,"y":0,"zoom":1}},'
              f'"items":[{",".join(items)}],"assets":[{",".join(assets)}]}}').encode()
    with open(path, "wb") as file:
        file.write(b"OLVARENT" + struct.pack("<II", 1, len(header)) + header)
        for _, data in images:
            file.write(data)


def png_size(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as file:
        head = file.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


class Checks:
    def __init__(self):
        self.failed = []

    def expect(self, name, ok, detail=""):
        log(f"{'ok    ' if ok else 'FAILED'} {name}{'' if ok or not detail else ': ' + detail}")
        if not ok:
            self.failed.append(name)


def shown(status, out, err):
    return f"status {status}, stdout {out.strip()!r}, stderr {err.strip()!r}"


def check_installed(root, version, checks):
    status, out, err = in_root(root, ["olvarent-tool", "--version"], 120)
    checks.expect("olvarent-tool --version", status == 0 and out == f"olvarent-tool {version}\n",
                  shown(status, out, err))
    status, out, err = in_root(root, ["olvarent-tool", "--help"], 120)
    checks.expect("olvarent-tool --help", status == 0 and "olvarent-tool" in out,
                  shown(status, out, err))
    status, out, err = in_root(root, ["olvarent", "--version"], 120)
    checks.expect("olvarent --version", status == 0 and version in out, shown(status, out, err))

    status, out, err = in_root(root, ["olvarent-tool", "verify", "/tmp/board.olvarent"], 300)
    checks.expect("olvarent-tool verify on a board of every image format",
                  status == 0 and out == "/tmp/board.olvarent: ok\n", shown(status, out, err))

    # The thumbnailer entry run as a file manager runs it: TryExec found on the path, then the
    # Exec line with its fields replaced.
    entry = {}
    entry_path = f"{root}/usr/share/thumbnailers/olvarent.thumbnailer"
    if os.path.exists(entry_path):
        with open(entry_path) as file:
            entry = dict(line.rstrip("\n").split("=", 1) for line in file if "=" in line)
    checks.expect("thumbnailer entry for application/x-olvarent",
                  entry.get("MimeType") == "application/x-olvarent;", repr(entry))
    status, _, _ = in_root(root, ["sh", "-c", f"command -v {entry.get('TryExec', '-')}"])
    checks.expect("thumbnailer TryExec found on the path", status == 0)
    fields = {"%s": str(THUMBNAIL_SIZE), "%i": "/tmp/board.olvarent", "%o": "/tmp/thumbnail.png",
              "%u": "file:///tmp/board.olvarent", "%%": "%"}
    command = [fields.get(word, word) for word in entry.get("Exec", "").split()]
    status, out, err = in_root(root, command or ["false"], 300)
    size = png_size(f"{root}/tmp/thumbnail.png")
    checks.expect(f"thumbnailer Exec line writes a PNG of at most {THUMBNAIL_SIZE} px",
                  status == 0 and size is not None and 0 < max(size) <= THUMBNAIL_SIZE,
                  f"{shown(status, out, err)}, PNG size {size}")

    # The MIME and desktop databases were brought up to date by their packages' triggers.
    checks.expect("MIME database knows application/x-olvarent", mime_type_known(root))
    handlers = desktop_handlers(root)
    checks.expect("desktop database opens application/x-olvarent with the program",
                  len(handlers) == 1
                  and os.path.exists(f"{root}/usr/share/applications/{handlers[0]}"),
                  repr(handlers))


def check_removed(root, checks):
    """Removing the package takes its file type out of the databases again, by the same triggers."""
    in_root_checked(root, ["apt-get", "remove", "-y", "-qq", "olvarent"])
    checks.expect("after removal the MIME database no longer knows application/x-olvarent",
                  not mime_type_known(root))
    checks.expect("after removal the desktop database has no handler for application/x-olvarent",
                  desktop_handlers(root) == [], repr(desktop_handlers(root)))


def mime_type_known(root):
    return os.path.exists(f"{root}/usr/share/mime/application/x-olvarent.xml")


def desktop_handlers(root):
    cache = f"{root}/usr/share/applications/mimeinfo.cache"
    if not os.path.exists(cache):
        return []
    with open(cache) as file:
        return [handler for line in file if line.startswith("application/x-olvarent=")
                for handler in line.split("=", 1)[1].strip().split(";") if handler]


def namespace_refused():
    """Why the system refuses the test a private mount namespace, as unshare says it, or None when
    it gives one. A chroot cannot make its root private ("cannot change root filesystem
    propagation") and a container without the capability to mount cannot unshare at all ("unshare
    failed"); only those two are a reason to skip: any other failure is the test's own."""
    probe = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           env={**os.environ, "LC_ALL": "C"})
    said = probe.stdout.strip()
    if probe.returncode == 0:
        return None
    if said.startswith("unshare: ") and ("cannot change root filesystem propagation" in said
                                         or "unshare failed" in said):
        return said
    raise RuntimeError(f"unshare ended with status {probe.returncode}: {said!r}")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: install_test.py DEB")
    deb = os.path.realpath(sys.argv[1])
    if os.geteuid() != 0:
        log("skipped: installing into a root needs root")
        return SKIPPED
    if not MIRROR or not SECURITY_MIRROR:
        sys.exit(f"this machine's apt has no source for {SUITE} and {SUITE}-security "
                 "(or set OLVARENT_DEBIAN_MIRROR and OLVARENT_DEBIAN_SECURITY_MIRROR)")
    for program in ["debootstrap", "unshare", "chroot", "convert", "avifenc", "dpkg-deb"]:
        if shutil.which(program) is None:
            sys.exit(f"{program} is not installed (make deps installs it)")
    if not os.environ.get(NAMESPACE_MARK):
        refused = namespace_refused()
        if refused:
            log(f"skipped: this machine gives the test no mount namespace of its own ({refused})")
            return SKIPPED
        os.environ[NAMESPACE_MARK] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              os.path.realpath(__file__), deb])

    version = run(["dpkg-deb", "--field", deb, "Version"]).strip()
    upstream_version = version.rsplit("-", 1)[0] if "-" in version else version
    os.makedirs(f"{CACHE}/archives/partial", exist_ok=True)
    tarball = base_tarball()

    checks = Checks()
    with scratch_root("olvarent-root.") as root:
        started = time.monotonic()
        run(["tar", "--numeric-owner", "-xf", tarball, "-C", root])
        prepare_root(root)
        shutil.copyfile(deb, f"{root}/tmp/{os.path.basename(deb)}")
        write_board(f"{root}/tmp", f"{root}/tmp/board.olvarent")
        with mounted(root, f"{CACHE}/archives"):
            with locked(f"{CACHE}/archives.lock"):
                in_root_checked(root, ["apt-get", "update", "-qq"])
                log(in_root_checked(root, ["sh", "-c", "cd /tmp && apt-get install -y "
                                           f"--no-install-recommends ./{os.path.basename(deb)}"]))
                in_root_checked(root, ["apt-get", "autoclean", "-qq"])
            log(f"installed in {time.monotonic() - started:.0f} s")
            started = time.monotonic()
            check_installed(root, upstream_version, checks)
            check_removed(root, checks)
            log(f"checked in {time.monotonic() - started:.0f} s")
    if checks.failed:
        log(f"{len(checks.failed)} check(s) failed: {', '.join(checks.failed)}")
        return 1
    log("the installed package works")
    return 0


if __name__ == "__main__":
    sys.exit(main())
