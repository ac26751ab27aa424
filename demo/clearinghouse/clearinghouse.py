#!/usr/bin/python3
"""The demo clearinghouse: an SFTP server on 127.0.0.1 that plays the AVAILITY
profile's server for one login, so the program's whole road can be tried
without anything leaving the machine.

A claim file uploaded into SendFiles is taken away at once and answered: its
999 appears in ReceiveFiles, and its 277CA follows once the 999 has been
fetched, as a real clearinghouse's claim acknowledgment comes after the
interchange's; an interchange whose envelope is at fault is answered with a
TA1 alone, and a file with no header to answer with a plain note. The login
comes from the environment (DEMO_CH_USER, DEMO_CH_PASSWORD), never from the
command line. Prints "PORT <n>" and "KEY <type> <base64>" once it listens;
the host key is kept in --key. What it rejected of a file, and why, is
written to clearinghouse.log in --root.
"""
import argparse
import datetime
import hmac
import logging
import os
import posixpath
import socket
import sys
import threading

import paramiko
from paramiko import SFTPAttributes, SFTPHandle, SFTPServer, SFTPServerInterface
from paramiko.sftp import SFTP_OK, SFTP_PERMISSION_DENIED

import acks

INBOUND, OUTBOUND = "SendFiles", "ReceiveFiles"
LOG_NAME = "clearinghouse.log"


class Clearinghouse:
    """The folders of the served root and the answers to uploaded files."""

    def __init__(self, root):
        self.root = root
        self.lock = threading.Lock()
        self.processed = os.path.join(root, "Processed")
        self.pending = os.path.join(root, "Pending")
        for folder in (INBOUND, OUTBOUND, "Processed", "Pending"):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        self.log = logging.getLogger("clearinghouse." + root)
        if not self.log.handlers:
            handler = logging.FileHandler(os.path.join(root, LOG_NAME), encoding="utf-8")
            handler.setFormatter(logging.Formatter("%(asctime)s %(levelname)s %(message)s"))
            self.log.addHandler(handler)
            self.log.setLevel(logging.INFO)
            self.log.propagate = False

    def next_control(self):
        counter = os.path.join(self.root, "control")
        try:
            with open(counter) as f:
                value = int(f.read().strip() or 0) + 1
        except (OSError, ValueError):
            value = 1
        with open(counter, "w") as f:
            f.write(str(value))
        return value

    def received(self, path):
        """A claim file has been uploaded completely into the inbound folder."""
        name = os.path.basename(path)
        with self.lock:
            kept = os.path.join(self.processed, name)
            os.replace(path, kept)
            base = os.path.splitext(name)[0]
            with open(kept, encoding="latin-1") as f:
                text = f.read()
            now = datetime.datetime.now()
            try:
                claim_file = acks.ClaimFile(text)
                # Both answers are made before either is written, so that a
                # fault in one never leaves the other saying otherwise.
                ack_999 = acks.ack_999(claim_file, self.next_control(), now)
                ack_277 = acks.ack_277ca(claim_file, self.next_control(), now)
            except acks.InterchangeRefused as e:
                self.log.error("%s refused as a whole (TA1 note %s): %s", name, e.note, e.text)
                write(os.path.join(self.root, OUTBOUND, base + ".TA1"),
                      acks.ack_ta1(e.file, e.note, self.next_control(), now))
                return
            except acks.X12Error as e:
                self.log.error("%s not accepted: %s", name, e)
                write(os.path.join(self.root, OUTBOUND, base + ".txt"),
                      "FILE %s WAS NOT ACCEPTED: %s\n" % (name, e))
                return
            except Exception:
                self.log.exception("%s could not be answered", name)
                write(os.path.join(self.root, OUTBOUND, base + ".txt"),
                      "FILE %s WAS NOT ACCEPTED: it could not be read\n" % name)
                return
            for what, why in claim_file.errors():
                self.log.error("%s: %s rejected: %s", name, what, why)
            write(os.path.join(self.root, OUTBOUND, base + ".999"), ack_999)
            if ack_277 is None:
                self.log.info("%s: no claim to acknowledge in a 277CA", name)
            else:
                write(os.path.join(self.pending, base + ".277"), ack_277)

    def fetched(self, path):
        """A file of the outbound folder has been deleted by its reader."""
        name = os.path.basename(path)
        if not name.endswith(".999"):
            return
        follow = os.path.join(self.pending, name[:-4] + ".277")
        with self.lock:
            if os.path.exists(follow):
                os.replace(follow, os.path.join(self.root, OUTBOUND, os.path.basename(follow)))


def write(path, text):
    partial = path + ".part"
    with open(partial, "w", encoding="ascii", newline="") as f:
        f.write(text)
    os.replace(partial, path)


class Auth(paramiko.ServerInterface):
    def __init__(self, user, password):
        self.user = user
        self.password = password

    def check_auth_password(self, username, password):
        ok = hmac.compare_digest(username.encode(), self.user.encode()) and hmac.compare_digest(
            password.encode(), self.password.encode())
        return paramiko.AUTH_SUCCESSFUL if ok else paramiko.AUTH_FAILED

    def get_allowed_auths(self, username):
        return "password"

    def check_channel_request(self, kind, chanid):
        if kind == "session":
            return paramiko.OPEN_SUCCEEDED
        return paramiko.OPEN_FAILED_ADMINISTRATIVELY_PROHIBITED


class Upload(SFTPHandle):
    def __init__(self, flags, clearinghouse, local):
        super().__init__(flags)
        self.clearinghouse = clearinghouse
        self.local = local

    def stat(self):
        try:
            return SFTPAttributes.from_stat(os.fstat(self.readfile.fileno()))
        except OSError as e:
            return SFTPServer.convert_errno(e.errno)

    def close(self):
        super().close()
        if self.local and os.path.exists(self.local):
            self.clearinghouse.received(self.local)


class ClearinghouseSFTP(SFTPServerInterface):
    """Only the two folders of the profile are reachable, and only files."""

    def __init__(self, server, clearinghouse, *args, **kwargs):
        super().__init__(server, *args, **kwargs)
        self.ch = clearinghouse

    def local(self, path):
        return self.ch.root + self.canonicalize(path)

    def folder_of(self, path):
        return posixpath.dirname(self.canonicalize(path)).lstrip("/")

    def canonicalize(self, path):
        # normpath of an absolute path never climbs above "/"; it keeps a
        # leading "//", so one "/" is put in front of the stripped path.
        return posixpath.normpath("/" + path.lstrip("/"))

    def list_folder(self, path):
        where = self.canonicalize(path)
        if where == "/":
            names = [INBOUND, OUTBOUND]
        elif where in ("/" + INBOUND, "/" + OUTBOUND):
            names = sorted(n for n in os.listdir(self.local(where)) if not n.endswith(".part"))
        else:
            return paramiko.sftp.SFTP_NO_SUCH_FILE
        out = []
        for name in names:
            attr = SFTPAttributes.from_stat(os.stat(os.path.join(self.local(where), name)))
            attr.filename = name
            out.append(attr)
        return out

    def stat(self, path):
        try:
            return SFTPAttributes.from_stat(os.stat(self.local(path)))
        except OSError as e:
            return SFTPServer.convert_errno(e.errno)

    lstat = stat

    def open(self, path, flags, attr):
        folder = self.folder_of(path)
        writing = flags & (os.O_WRONLY | os.O_RDWR)
        if folder != (INBOUND if writing else OUTBOUND):
            return SFTP_PERMISSION_DENIED
        local = self.local(path)
        try:
            f = open(local, "wb" if writing else "rb")
        except OSError as e:
            return SFTPServer.convert_errno(e.errno)
        handle = Upload(flags, self.ch, local if writing else None)
        handle.filename = local
        handle.readfile = f
        handle.writefile = f
        return handle

    def remove(self, path):
        if self.folder_of(path) != OUTBOUND:
            return SFTP_PERMISSION_DENIED
        local = self.local(path)
        try:
            os.remove(local)
        except OSError as e:
            return SFTPServer.convert_errno(e.errno)
        self.ch.fetched(local)
        return SFTP_OK

    def chattr(self, path, attr):
        return SFTP_OK


def serve(conn, key, clearinghouse, user, password):
    transport = paramiko.Transport(conn)
    try:
        transport.add_server_key(key)
        transport.set_subsystem_handler("sftp", SFTPServer, ClearinghouseSFTP, clearinghouse)
        transport.start_server(server=Auth(user, password))
        while transport.is_active():
            transport.join(1)
    except Exception:
        pass
    finally:
        transport.close()


def host_key(path):
    """The server's key, made once and kept for later runs."""
    if os.path.exists(path):
        return paramiko.ECDSAKey(filename=path)
    key = paramiko.ECDSAKey.generate()
    old = os.umask(0o077)
    try:
        key.write_private_key_file(path)
    finally:
        os.umask(old)
    return key


def stop_with_parent():
    """The server never outlives the script that started it."""
    parent = os.getppid()
    while True:
        threading.Event().wait(1)
        if os.getppid() != parent:
            os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True, help="the clearinghouse's folders")
    parser.add_argument("--key", required=True, help="the host key file")
    parser.add_argument("--port", type=int, default=0, help="0: a free port")
    args = parser.parse_args()
    user, password = os.environ.get("DEMO_CH_USER"), os.environ.get("DEMO_CH_PASSWORD")
    if not user or not password:
        sys.exit("DEMO_CH_USER and DEMO_CH_PASSWORD must hold the demo login")

    clearinghouse = Clearinghouse(os.path.realpath(args.root))
    key = host_key(args.key)
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", args.port))
    sock.listen(16)
    print("PORT %d" % sock.getsockname()[1])
    print("KEY %s %s" % (key.get_name(), key.get_base64()))
    sys.stdout.flush()
    threading.Thread(target=stop_with_parent, daemon=True).start()
    while True:
        conn, _ = sock.accept()
        threading.Thread(target=serve, args=(conn, key, clearinghouse, user, password), daemon=True).start()


if __name__ == "__main__":
    main()
