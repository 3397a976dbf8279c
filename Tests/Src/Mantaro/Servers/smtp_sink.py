#!/usr/bin/python3
"""A mail sink on 127.0.0.1 for the mail tests.

Prints its port, then keeps every message it takes in --dir: N.json with the
envelope, the headers that matter and the attachment's name, N.attachment
with the attachment's decoded bytes; auth.log gets one line per AUTH
attempt. Ends when its standard input closes.

Modes: "starttls" offers STARTTLS and takes AUTH only after it; "plain"
offers no TLS at all (and would take AUTH in the clear, so that a client
that sends it shows up in auth.log); "stall" is plain and never answers DATA.
"""
import argparse
import asyncio
import email
import email.policy
import json
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

parser = argparse.ArgumentParser()
parser.add_argument("--dir", required=True)
parser.add_argument("--mode", choices=["starttls", "plain", "stall"], required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
args = parser.parse_args()


class Handler:
    def __init__(self):
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        if args.mode == "stall":
            open(os.path.join(args.dir, "data.started"), "w").close()
            await asyncio.sleep(60)
        self.count += 1
        base = os.path.join(args.dir, str(self.count))
        message = email.message_from_bytes(envelope.original_content or envelope.content, policy=email.policy.default)
        info = {
            "rcpt": envelope.rcpt_tos,
            "from": envelope.mail_from,
            "authenticated": bool(session.authenticated),
            "subject": str(message.get("Subject", "")),
            "mailer": str(message.get("X-Mailer", "")),
            "attachment": None,
            "body": "",
        }
        for part in message.walk():
            if part.get_content_disposition() == "attachment":
                info["attachment"] = part.get_filename()
                with open(base + ".attachment", "wb") as f:
                    f.write(part.get_payload(decode=True))
            elif part.get_content_type() == "text/plain":
                info["body"] = part.get_content()
        with open(base + ".json", "w") as f:
            json.dump(info, f)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    with open(os.path.join(args.dir, "auth.log"), "a") as f:
        f.write(mechanism + "\n")
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == args.user.encode()
          and auth_data.password == args.password.encode())
    return AuthResult(success=ok)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


options = dict(authenticator=authenticator, auth_require_tls=args.mode == "starttls")
if args.mode == "starttls":
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    options.update(tls_context=context, require_starttls=True)

controller = None
for attempt in range(5):
    try:
        controller = Controller(Handler(), hostname="127.0.0.1", port=free_port(), **options)
        controller.start()
        break
    except Exception:
        controller = None
if controller is None:
    sys.exit(1)
print(controller.port, flush=True)
sys.stdin.read()
controller.stop()
