#!/usr/bin/env python3
"""Hostile clients against `quintaro-cli autorizador` on 127.0.0.1: what each
costs the server (CPU seconds, reply bytes, resident memory) and whether a
normal call beside them is answered in its usual time.

    python3 bench/hostile_standin.py build/cli/quintaro-cli [--connections 20000]

Every connection and request goes to the stand-in this script starts on a
free loopback port; every loop is bounded in count and time.
"""
import argparse
import os
import re
import resource
import select
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

PATH = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS"
PASSWORD = "Senha\u00e9Farmacia"

ENVELOPE_HEAD = (
    '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
    'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
    'xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/"><SOAP-ENV:Body xmlns:NS1="http://service.datasus.org/">'
)


def request(lines="", credentials_password=PASSWORD, extra_in0="", prolog='<?xml version="1.0"?>'):
    return (
        prolog + ENVELOPE_HEAD + "<NS1:executarSolicitacao><in0><arrMedicamentoDTO>" + lines +
        "</arrMedicamentoDTO>" + extra_in0 + "<nuCnpj>12345678000195</nuCnpj></in0><in1><senhaFarmacia>" +
        credentials_password + "</senhaFarmacia><senhaVendedor>x</senhaVendedor>"
        "<usuarioFarmacia>farmacia01</usuarioFarmacia><usuarioVendedor>12345678909</usuarioVendedor>"
        "</in1></NS1:executarSolicitacao></SOAP-ENV:Body></SOAP-ENV:Envelope>"
    )


def start_stand_in(cli, folder):
    env = dict(os.environ, XDG_STATE_HOME=folder, XDG_CONFIG_HOME=folder, QUINTARO_SENHA_FARMACIA="certa",
               QUINTARO_SENHA_VENDEDOR="certa")
    proc = subprocess.Popen([cli, "autorizador", "--login", "farmacia01", "--escutar", "127.0.0.1:0",
                             "--trocas", os.path.join(folder, "trocas")],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 30
    port = None
    while time.monotonic() < deadline and port is None:
        line = proc.stderr.readline()
        m = re.search(r"https://127\.0\.0\.1:(\d+)/", line)
        if m:
            port = int(m.group(1))
    if port is None:
        proc.kill()
        sys.exit("the stand-in did not start")
    threading.Thread(target=proc.stderr.read, daemon=True).start()
    return proc, port


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def tls_context():
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    return ctx


def call(port, body, timeout=300):
    """One POST; (status, reply body bytes, seconds)."""
    data = body.encode("utf-8") if isinstance(body, str) else body
    started = time.monotonic()
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as raw:
        with tls_context().wrap_socket(raw) as s:
            s.sendall(f"POST {PATH} HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/xml\r\n"
                      f"Content-Length: {len(data)}\r\nConnection: close\r\n\r\n".encode() + data)
            reply = b""
            while True:
                chunk = s.recv(1 << 16)
                if not chunk:
                    break
                reply += chunk
    head, _, rest = reply.partition(b"\r\n\r\n")
    status = int(head.split()[1]) if head else 0
    return status, rest, time.monotonic() - started


def measure(name, port, pid, body):
    before = cpu_seconds(pid)
    status, reply, seconds = call(port, body)
    used = cpu_seconds(pid) - before
    size = len(body.encode("utf-8") if isinstance(body, str) else body)
    print(f"{name}: request {size} B, status {status}, reply {len(reply)} B, server CPU {used:.2f} s, "
          f"{seconds:.2f} s")
    return reply


def hold_connections(port, pid, count, handshake):
    """Opens count connections (TLS finished or not), then reports RSS."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    count = min(count, hard - 100)
    start_rss = rss_kib(pid)
    held = []
    refused = 0
    deadline = time.monotonic() + 300
    for _ in range(count):
        if time.monotonic() > deadline:
            break
        try:
            raw = socket.create_connection(("127.0.0.1", port), timeout=10)
            if handshake:
                raw = tls_context().wrap_socket(raw)
            held.append(raw)
        except (OSError, ssl.SSLError):
            refused += 1
    time.sleep(1)
    # A bare connection the server closed at once reads as its end; one
    # refused before its handshake was counted above.
    open_now = len(held)
    if not handshake:
        poller = select.poll()
        for s in held:
            poller.register(s, select.POLLIN)
        open_now -= len(poller.poll(0))
    peak = rss_kib(pid)
    kind = "after the handshake" if handshake else "before TLS"
    print(f"{len(held)} connections {kind} ({refused} refused, {open_now} still open after 1 s): "
          f"RSS {start_rss} -> {peak} KiB, {(peak - start_rss) * 1024 / max(1, open_now):.0f} B each")
    for s in held:
        s.close()
    # Memory back once they are gone: wait for the server to see every close.
    for _ in range(30):
        time.sleep(1)
        if rss_kib(pid) - start_rss < 8 * 1024:
            break
    print(f"  after all closed: RSS {rss_kib(pid)} KiB")


def hostile_requests(port, pid, attributes):
    attrs = "".join(f' a{i}=""' for i in range(attributes))
    measure(f"{attributes} attributes", port, pid,
            request(lines=f"<item{attrs}/>"))
    measure("74000 dangling hrefs", port, pid, request(lines='<i href="#x"/>' * 74000))
    measure("100000 empty items", port, pid, request(lines="<i/>" * 100000))
    measure("1 MiB text node", port, pid, request(extra_in0="<nuCpf>" + "9" * 1000000 +
                                                      "</nuCpf>"))
    latin1 = request().replace('<?xml version="1.0"?>', "").encode("latin-1")
    reply = measure("Latin-1 without declaration", port, pid, latin1)
    print("  fault:", re.sub(rb".*<faultstring>(.*)</faultstring>.*", rb"\1", reply, flags=re.S)[:200])
    for field in ("qtPrescrita", "dtEmissaoReceita"):
        where = (f"<item><{field}>{PASSWORD}</{field}></item>" if field.startswith("qt") else "")
        extra = "" if where else f"<{field}>{PASSWORD}</{field}>"
        reply = measure(f"password in {field}", port, pid, request(lines=where, extra_in0=extra))
        print("  carries the password:", PASSWORD.encode() in reply)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--connections", type=int, default=20000)
    parser.add_argument("--attributes", type=int, default=90000)
    parser.add_argument("--only-connections", action="store_true")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        proc, port = start_stand_in(os.path.abspath(args.cli), folder)
        try:
            measure("normal call", port, proc.pid, request())
            if not args.only_connections:
                hostile_requests(port, proc.pid, args.attributes)
            hold_connections(port, proc.pid, args.connections, handshake=False)
            hold_connections(port, proc.pid, args.connections // 4, handshake=True)
            status, _, seconds = call(port, request(), timeout=60)
            print(f"normal call afterwards: status {status}, {seconds:.2f} s")
        finally:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()


if __name__ == "__main__":
    main()
