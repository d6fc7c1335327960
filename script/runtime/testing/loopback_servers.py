"""Test servers on the loopback address for the runtime library's network functions.

    loopback_servers.py smtp FOLDER [refuse]   records each mail as FOLDER/mail-N.txt
    loopback_servers.py http FOLDER [ADDRESS]  serves FOLDER (on 127.0.0.1, or ADDRESS such as 127.0.0.2);
                                               /short promises more bytes than it sends,
                                               /redirect?to=URL sends the request on to URL
    loopback_servers.py ftp FOLDER USER PASS   an FTP server whose root is FOLDER

Each prints "PORT n" once it listens, or "SKIP module" when the Python module it needs is missing, and
serves until it is killed.
"""
import os
import sys


def announce(port):
    print("PORT %d" % port, flush=True)


def skip(module):
    print("SKIP %s" % module, flush=True)
    sys.exit(0)


def smtp(folder, refuse):
    try:
        import asyncio
        from aiosmtpd.smtp import SMTP
    except ImportError:
        skip("aiosmtpd")

    class Recorder:
        count = 0

        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if refuse:
                return "550 5.1.1 no such user here"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            Recorder.count += 1
            path = os.path.join(folder, "mail-%d.txt" % Recorder.count)
            with open(path + ".part", "wb") as f:
                f.write(("HELO %s\n" % session.host_name).encode())
                f.write(("MAIL FROM %s\n" % envelope.mail_from).encode())
                f.write(("RCPT TO %s\n" % ",".join(envelope.rcpt_tos)).encode())
                f.write(envelope.original_content)
            os.rename(path + ".part", path)
            return "250 Message accepted"

    async def main():
        loop = asyncio.get_running_loop()
        handler = Recorder()
        server = await loop.create_server(lambda: SMTP(handler), "127.0.0.1", 0)
        announce(server.sockets[0].getsockname()[1])
        await server.serve_forever()

    asyncio.run(main())


def http(folder, address):
    import functools
    from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

    class Handler(SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if self.path == "/overflow":
                # A length too large for any integer, then three bytes.
                self.send_response(200)
                self.send_header("Content-Length", "99999999999999999999")
                self.end_headers()
                self.wfile.write(b"abc")
                self.wfile.flush()
                self.close_connection = True
                return
            if self.path == "/endless":
                self.send_response(200)
                self.end_headers()
                block = b"x" * (1 << 20)
                try:
                    while True:
                        self.wfile.write(block)
                except (BrokenPipeError, ConnectionResetError):
                    pass
                self.close_connection = True
                return
            if self.path.startswith("/redirect?to="):
                from urllib.parse import unquote
                body = b"moved elsewhere\n"
                self.send_response(302)
                self.send_header("Location", unquote(self.path[len("/redirect?to="):]))
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            if self.path == "/short":
                self.send_response(200)
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.write(b"only a few bytes")
                self.wfile.flush()
                self.close_connection = True
                return
            super().do_GET()

    server = ThreadingHTTPServer((address, 0), functools.partial(Handler, directory=folder))
    announce(server.server_address[1])
    server.serve_forever()


def ftp(folder, user, password):
    try:
        from pyftpdlib.authorizers import DummyAuthorizer
        from pyftpdlib.handlers import FTPHandler
        from pyftpdlib.servers import FTPServer
    except ImportError:
        skip("pyftpdlib")
    import logging
    # A configured root logger keeps pyftpdlib from logging every command.
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, folder, perm="elradfmw")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = True
    server = FTPServer(("127.0.0.1", 0), handler)
    announce(server.socket.getsockname()[1])
    server.serve_forever()


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "smtp":
        smtp(sys.argv[2], len(sys.argv) > 3 and sys.argv[3] == "refuse")
    elif kind == "http":
        http(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1")
    elif kind == "ftp":
        ftp(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit("unknown server kind " + kind)
