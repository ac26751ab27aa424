#!/usr/bin/python3
"""SFTP server for the transfer tests: serves one folder to one user on 127.0.0.1.

Prints "PORT <n>" and "KEY <type> <base64>" on stdout once it listens. A file
named ".hostile" in a served folder is never listed itself; each of its lines
is added to that folder's listing as a file name, so tests can play a server
that hands out names no real folder holds. While a file named ".dropafter" lies
in the served root, holding a number, an upload that goes past that many bytes
is written up to there and the connection is then cut, as a dropped line would.
While a file named ".failclose" lies there, the close of an upload goes wrong:
"fail" discards the file and fails the close; "truncate" keeps only half of the
file and reports success; "drop" keeps the file and cuts the line instead of
answering; "take" takes the file away (as a clearinghouse picking it up at its
close does) and cuts the line instead of answering. While ".delayclose" holds
a number, the close of an upload is answered after that many seconds. While
".hangafter" holds a number, an upload stops answering once that many bytes
have arrived (the server hangs). While ".hangstat" lies there, no size query is
answered; while ".hangopen" lies there, an upload's file is made but its open
is never answered. While ".keepfiles" lies there, no file can be removed.
While ".keyonly" lies there, the server offers key logins only, as a server
whose administrator turned password logins off.
For downloads: ".dropread" holding a number cuts the line once a read goes
past that many bytes (once: the file is removed as it fires); ".slowread"
holding seconds waits that long before each read; ".hangread" holding a
number stops answering a read past that many bytes; ".hangremove" leaves
every delete unanswered; ".hangafterremove" carries out every delete, then
leaves it unanswered; ".journal" holding a path appends a line
"server-remove <path>" to that file as each delete arrives.
"""
import argparse
import os
import posixpath
import socket
import sys
import threading

import paramiko
from paramiko import SFTPAttributes, SFTPHandle, SFTPServer, SFTPServerInterface
from paramiko.sftp import CMD_CLOSE, SFTP_FAILURE, SFTP_NO_SUCH_FILE, SFTP_OK, SFTP_PERMISSION_DENIED
import time

HOSTILE = ".hostile"
DROP_AFTER = ".dropafter"
FAIL_CLOSE = ".failclose"
HANG_AFTER = ".hangafter"
KEY_ONLY = ".keyonly"
DELAY_CLOSE = ".delayclose"
HANG_STAT = ".hangstat"
HANG_OPEN = ".hangopen"
KEEP_FILES = ".keepfiles"
DROP_READ = ".dropread"
SLOW_READ = ".slowread"
HANG_READ = ".hangread"
HANG_REMOVE = ".hangremove"
JOURNAL = ".journal"
TAKE_INTO = ".takeinto"
HANG_AFTER_REMOVE = ".hangafterremove"
CONTROL_FILES = (HOSTILE, DROP_AFTER, FAIL_CLOSE, HANG_AFTER, KEY_ONLY, DELAY_CLOSE, HANG_STAT, HANG_OPEN, KEEP_FILES,
                 DROP_READ, SLOW_READ, HANG_READ, HANG_REMOVE, JOURNAL, TAKE_INTO, HANG_AFTER_REMOVE)


def never_answer():
    while True:
        time.sleep(60)


class Auth(paramiko.ServerInterface):
    def __init__(self, user, password, root):
        self.user = user
        self.password = password
        self.root = root

    def key_only(self):
        return os.path.exists(os.path.join(self.root, KEY_ONLY))

    def check_auth_password(self, username, password):
        if not self.key_only() and username == self.user and password == self.password:
            return paramiko.AUTH_SUCCESSFUL
        return paramiko.AUTH_FAILED

    def get_allowed_auths(self, username):
        return "publickey" if self.key_only() else "password"

    def check_channel_request(self, kind, chanid):
        if kind == "session":
            return paramiko.OPEN_SUCCEEDED
        return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED


def errno_result(e):
    return SFTPServer.convert_errno(e.errno)


class Handle(SFTPHandle):
    def stat(self):
        try:
            return SFTPAttributes.from_stat(os.fstat(self.readfile.fileno()))
        except OSError as e:
            return errno_result(e)


class DroppingHandle(Handle):
    def __init__(self, flags, limit, transport):
        super().__init__(flags)
        self.limit = limit
        self.transport = transport

    def write(self, offset, data):
        if offset + len(data) <= self.limit:
            return super().write(offset, data)
        super().write(offset, data[:max(0, self.limit - offset)])
        self.writefile.flush()
        try:
            self.transport.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        return SFTP_FAILURE


class HangingHandle(Handle):
    def __init__(self, flags, limit):
        super().__init__(flags)
        self.limit = limit

    def write(self, offset, data):
        if offset + len(data) > self.limit:
            never_answer()
        return super().write(offset, data)


class ReadingHandle(Handle):
    """A download as the read controls in the served root ask."""

    def __init__(self, flags, sftp):
        super().__init__(flags)
        self.sftp = sftp

    def read(self, offset, length):
        slow = self.sftp.control(SLOW_READ)
        if slow:
            time.sleep(float(slow))
        hang = self.sftp.control(HANG_READ)
        if hang is not None and offset + length > int(hang):
            while True:
                time.sleep(60)
        drop = self.sftp.control(DROP_READ)
        if drop is not None and offset + length > int(drop):
            try:
                os.remove(os.path.join(self.sftp.root, DROP_READ))
            except OSError:
                pass
            try:
                self.sftp.auth.transport.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return SFTP_FAILURE
        return super().read(offset, length)


class ClosingSFTPServer(SFTPServer):
    """Answers the close of an upload as .failclose asks."""

    def _process(self, t, request_number, msg):
        if t == CMD_CLOSE:
            handle = msg.get_binary()
            f = self.file_table.get(handle)
            mode = getattr(f, "close_mode", None)
            delay = getattr(f, "close_delay", None)
            if delay:
                time.sleep(float(delay))
            if mode in ("drop", "take"):
                f.close()
                del self.file_table[handle]
                if mode == "take":
                    into = self.server.control(TAKE_INTO)
                    if into:
                        os.rename(f.filename, os.path.join(into, os.path.basename(f.filename)))
                    else:
                        os.remove(f.filename)
                try:
                    self.server.auth.transport.sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return
            if mode:
                f.close()
                del self.file_table[handle]
                if mode == "fail":
                    os.remove(f.filename)
                else:
                    os.truncate(f.filename, os.path.getsize(f.filename) // 2)
                self._send_status(request_number, SFTP_FAILURE if mode == "fail" else SFTP_OK)
                return
            msg = paramiko.Message()
            msg.add_string(handle)
            msg.rewind()
        return super()._process(t, request_number, msg)


class RootedSFTP(SFTPServerInterface):
    def __init__(self, server, root, *args, **kwargs):
        super().__init__(server, *args, **kwargs)
        self.root = root
        self.auth = server

    def control(self, name):
        try:
            with open(os.path.join(self.root, name)) as f:
                return f.read().strip()
        except OSError:
            return None

    def drop_limit(self):
        try:
            return int(self.control(DROP_AFTER))
        except (TypeError, ValueError):
            return None

    def local(self, path):
        # normpath of an absolute path never climbs above "/", so nothing
        # outside the served folder is reachable.
        return self.root + posixpath.normpath("/" + path)

    def canonicalize(self, path):
        return posixpath.normpath("/" + path)

    def list_folder(self, path):
        folder = self.local(path)
        try:
            out = []
            for name in os.listdir(folder):
                if name in CONTROL_FILES:
                    continue
                attr = SFTPAttributes.from_stat(os.stat(os.path.join(folder, name)))
                attr.filename = name
                out.append(attr)
            hostile = os.path.join(folder, HOSTILE)
            if os.path.exists(hostile):
                with open(hostile) as f:
                    for name in f.read().splitlines():
                        attr = SFTPAttributes()
                        attr.filename = name
                        attr.st_mode = 0o100644
                        attr.st_size = 5
                        attr.st_uid = attr.st_gid = 0
                        attr.st_mtime = attr.st_atime = 0
                        out.append(attr)
            return out
        except OSError as e:
            return errno_result(e)

    def stat(self, path):
        if self.control(HANG_STAT) is not None:
            never_answer()
        try:
            return SFTPAttributes.from_stat(os.stat(self.local(path)))
        except OSError as e:
            return errno_result(e)

    def lstat(self, path):
        try:
            return SFTPAttributes.from_stat(os.lstat(self.local(path)))
        except OSError as e:
            return errno_result(e)

    def open(self, path, flags, attr):
        local = self.local(path)
        try:
            fd = os.open(local, flags | getattr(os, "O_BINARY", 0), 0o644)
        except OSError as e:
            return errno_result(e)
        if flags & os.O_WRONLY:
            mode = "ab" if flags & os.O_APPEND else "wb"
        elif flags & os.O_RDWR:
            mode = "a+b" if flags & os.O_APPEND else "r+b"
        else:
            mode = "rb"
        try:
            # Unbuffered, so what a write brought is on disk, as with a real server.
            f = os.fdopen(fd, mode, buffering=0)
        except OSError as e:
            return errno_result(e)
        writing = flags & (os.O_WRONLY | os.O_RDWR)
        if writing and self.control(HANG_OPEN) is not None:
            never_answer()
        limit = self.drop_limit() if writing else None
        hang = self.control(HANG_AFTER) if writing else None
        if not writing:
            handle = ReadingHandle(flags, self)
        elif hang is not None:
            handle = HangingHandle(flags, int(hang))
        elif limit is not None:
            handle = DroppingHandle(flags, limit, self.auth.transport)
        else:
            handle = Handle(flags)
        handle.close_mode = self.control(FAIL_CLOSE) if writing else None
        handle.close_delay = self.control(DELAY_CLOSE) if writing else None
        handle.filename = local
        handle.readfile = f
        handle.writefile = f
        return handle

    def remove(self, path):
        journal = self.control(JOURNAL)
        if journal:
            with open(journal, "a") as f:
                f.write("server-remove %s\n" % path)
        if self.control(KEEP_FILES) is not None:
            return SFTP_PERMISSION_DENIED
        if self.control(HANG_REMOVE) is not None:
            while True:
                time.sleep(60)
        try:
            os.remove(self.local(path))
        except OSError as e:
            return errno_result(e)
        if self.control(HANG_AFTER_REMOVE) is not None:
            never_answer()
        return SFTP_OK

    def rename(self, oldpath, newpath):
        try:
            os.rename(self.local(oldpath), self.local(newpath))
        except OSError as e:
            return errno_result(e)
        return SFTP_OK

    def mkdir(self, path, attr):
        try:
            os.mkdir(self.local(path))
        except OSError as e:
            return errno_result(e)
        return SFTP_OK

    def rmdir(self, path):
        try:
            os.rmdir(self.local(path))
        except OSError as e:
            return errno_result(e)
        return SFTP_OK

    def chattr(self, path, attr):
        return SFTP_OK

    def readlink(self, path):
        return SFTP_NO_SUCH_FILE

    def symlink(self, target_path, path):
        return SFTP_PERMISSION_DENIED


def serve(conn, key, args):
    transport = paramiko.Transport(conn)
    try:
        transport.add_server_key(key)
        transport.set_subsystem_handler("sftp", ClosingSFTPServer, RootedSFTP, args.root)
        auth = Auth(args.user, args.password, args.root)
        auth.transport = transport
        transport.start_server(server=auth)
        while transport.is_active():
            transport.join(1)
    except Exception:
        pass
    finally:
        transport.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    args = parser.parse_args()
    args.root = os.path.realpath(args.root)

    key = paramiko.ECDSAKey.generate()
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)
    print("PORT %d" % sock.getsockname()[1])
    print("KEY %s %s" % (key.get_name(), key.get_base64()))
    sys.stdout.flush()
    while True:
        conn, _ = sock.accept()
        threading.Thread(target=serve, args=(conn, key, args), daemon=True).start()


if __name__ == "__main__":
    main()
