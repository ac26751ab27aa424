#!/usr/bin/python3
"""Plain FTP (or, with --tls, explicit FTPS) server for the transfer tests.

Serves one folder to one user on 127.0.0.1 and prints "PORT <n>" once it
listens; with --tls it first writes a self-signed certificate for 127.0.0.1
to --cert and serves with it, and with --implicit as well the TLS handshake
comes first on every connection, as on port 990 (implicit FTPS). --echo-pass makes a refused login repeat the
password in its reply, as careless servers do.

A file with a sibling "<name>.drip" is sent two bytes every quarter second;
one with a sibling "<name>.endless" has no SIZE (a client would stop at it)
and is followed by zero bytes until the client hangs up.
"""
import argparse
import datetime
import ipaddress
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def write_certificate(path):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    key = ec.generate_private_key(ec.SECP256R1())
    name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")])
    now = datetime.datetime.utcnow()
    cert = (
        x509.CertificateBuilder()
        .subject_name(name)
        .issuer_name(name)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(days=1))
        .not_valid_after(now + datetime.timedelta(days=30))
        .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), False)
        .add_extension(x509.BasicConstraints(ca=True, path_length=None), True)
        .sign(key, hashes.SHA256())
    )
    with open(path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
        f.write(cert.public_bytes(serialization.Encoding.PEM))


class DripProducer:
    def __init__(self, body):
        self.body = body

    def more(self):
        # Blocks the server between sips; each test serves one client.
        time.sleep(0.25)
        data, self.body = self.body[:2], self.body[2:]
        return data


class EndlessProducer:
    def __init__(self, body):
        self.body = body

    def more(self):
        data, self.body = self.body, b""
        return data or bytes(64 * 1024)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--cert")
    parser.add_argument("--implicit", action="store_true")
    parser.add_argument("--echo-pass", action="store_true")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    if args.tls:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class DataHandler(TLS_DTPHandler):
            # libcurl starts TLS on a data connection before it sends the
            # transfer command; pyftpdlib would drop such a connection.
            def readable(self):
                if not self.receive and not self._initialized:
                    return self._ssl_accepting or self._ssl_want_read
                return super().readable()

        write_certificate(args.cert)
        base = TLS_FTPHandler
        base.dtp_handler = DataHandler
        base.certfile = args.cert
        base.tls_control_required = True
        base.tls_data_required = True
    else:
        base = FTPHandler

    class Handler(base):
        auth_failed_timeout = 0.05

        if args.implicit:
            def handle(self):
                self.secure_connection(self.ssl_context)

            def handle_ssl_established(self):
                # The greeting follows the handshake.
                FTPHandler.handle(self)

        def ftp_RETR(self, file):
            for marker, producer in ((".drip", DripProducer), (".endless", EndlessProducer)):
                if os.path.isfile(file + marker):
                    with open(file, "rb") as f:
                        body = f.read()
                    # Without a file the data channel sends what the producer gives, not the file itself.
                    self.push_dtp_data(producer(body), isproducer=True, cmd="RETR")
                    return file
            return super().ftp_RETR(file)

        def ftp_SIZE(self, path):
            if os.path.isfile(path + ".endless"):
                self.respond("502 The size of a stream is not known.")
                return
            return super().ftp_SIZE(path)

        def handle_auth_failed(self, msg, password):
            if args.echo_pass:
                msg = "login incorrect, password " + password
            super().handle_auth_failed(msg, password)

    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.address[1])
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
