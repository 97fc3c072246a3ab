#!/usr/bin/env python3
"""The program's own pre-authorization, changed the ways hand-written SOAP
goes wrong, sent both to the stand-in and to the service's own SOAP stack
(Apache Axis 1, Debian's libaxis-java, its SimpleAxisServer serving beans
and a skeleton that WSDL2Java made from the stand-in's ?wsdl): each change
must get the same outcome from both, a reply or a fault with the same code
and text (where Axis quotes a number's text, the stand-in names the element
instead; see same()).

Usage: axis_comparison.py SERVER REQUEST

SERVER is the loopback stand-in (tests/tools/described_authorizer), REQUEST
the program's own executarSolicitacao (tests/data/requests/). Exits 77
(skipped) where Axis or a JDK is missing.
"""

import html
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

SKIPPED = 77
JARS = ["axis.jar", "jaxrpc.jar", "saaj.jar", "commons-logging.jar", "commons-discovery.jar", "wsdl4j.jar",
        "javax.activation.jar", "javax.mail.jar"]

# What the skeleton answers: a reply for every operation, so that whatever
# is no fault shows as a reply.
IMPLEMENTATION = """package org.datasus.service;
public class ServicoSolicitacaoWSSoapBindingImpl implements org.datasus.service.ServicoSolicitacaoWS {
    public AutorizacaoDTO executarSolicitacao(SolicitacaoDTO in0, UsuarioFarmaciaDTO in1) { return new AutorizacaoDTO(); }
    public ConfirmacaoAutorizacaoDTO confirmarAutorizacao(ConfirmacaoDTO in0, UsuarioFarmaciaDTO in1) { return new ConfirmacaoAutorizacaoDTO(); }
    public ConfirmacaoRecebimentoDTO confirmarRecebimento(RecebimentoDTO in0, UsuarioFarmaciaDTO in1) { return new ConfirmacaoRecebimentoDTO(); }
    public RetornoPesquisaDTO pesquisarAutorizacoes(PesquisaDTO in0, UsuarioFarmaciaDTO in1) { return new RetornoPesquisaDTO(); }
    public ConfirmacaoEstornoDTO executarEstorno(EstornoDTO in0, UsuarioFarmaciaDTO in1) { return new ConfirmacaoEstornoDTO(); }
}
"""

CRM = '<nuCrm xsi:type="xsd:string">123456</nuCrm>'
PRICE = '<vlPrecoVenda xsi:type="xsd:double">17.5</vlPrecoVenda>'


def price(text):
    return (PRICE, f'<vlPrecoVenda xsi:type="xsd:double">{text}</vlPrecoVenda>')


# (name, [(from, to)...]); every "from" must be in the request.
CHANGES = [
    ("the program's own request", []),
    ("an element in another letter case", [(CRM, CRM.replace("nuCrm", "NuCrm"))]),
    ("an element the record lacks", [(CRM, CRM + "<campoDesconhecido>x</campoDesconhecido>")]),
    ("an element a medicine line lacks", [(PRICE, PRICE + "<desconto>0</desconto>")]),
    ("xsd:string on a double", [('<vlPrecoVenda xsi:type="xsd:double">', '<vlPrecoVenda xsi:type="xsd:string">')]),
    ("xsd:double on a text", [('<nuCrm xsi:type="xsd:string">', '<nuCrm xsi:type="xsd:double">')]),
    ("xsd:string on a date-time",
     [('<dtEmissaoReceita xsi:type="xsd:dateTime">', '<dtEmissaoReceita xsi:type="xsd:string">')]),
    ("xsd:int on a double", [(PRICE, '<vlPrecoVenda xsi:type="xsd:int">17</vlPrecoVenda>')]),
    ("UsuarioDTO where UsuarioFarmaciaDTO goes", [('xsi:type="NS1:UsuarioFarmaciaDTO"', 'xsi:type="NS1:UsuarioDTO"')]),
    ("a type the description lacks", [('xsi:type="NS1:SolicitacaoDTO"', 'xsi:type="NS1:Desconhecido"')]),
    ("an element inside a text", [(CRM, '<nuCrm xsi:type="xsd:string"><b>123456</b></nuCrm>')]),
    ("an empty double", [price("")]),
    ("a decimal comma", [price("17,5")]),
    ("a hexadecimal number", [price("0x11")]),
    ("a password in a number field", [price("S3nh@-Secreta")]),
    ("blanks around a number", [price(" 17.5 ")]),
    ("NaN", [price("NaN")]),
    ("INF", [price("INF")]),
    ("1E-5", [price("1E-5")]),
    ("a nil double", [(PRICE, '<vlPrecoVenda xsi:nil="true"/>')]),
    ("a date that is none", [("2024-05-06T00:00:00.000-03:00", "06/05/2024")]),
    ("a date without a time", [("2024-05-06T00:00:00.000-03:00", "2024-05-06")]),
    ("a date without an offset", [("2024-05-06T00:00:00.000-03:00", "2024-05-06T00:00:00")]),
    ("the operation's first letter in upper case", [("NS1:executarSolicitacao", "NS1:ExecutarSolicitacao")]),
    ("the operation in upper case", [("NS1:executarSolicitacao", "NS1:EXECUTARSOLICITACAO")]),
    ("the operation in another namespace",
     [("<NS1:executarSolicitacao>", '<x:executarSolicitacao xmlns:x="urn:outro">'),
      ("</NS1:executarSolicitacao>", "</x:executarSolicitacao>")]),
    ("accessors named arg0 and arg1", [("<in0 ", "<arg0 "), ("<in1 ", "<arg1 ")]),
    ("accessors in the other order", [('<in0 href="#1"/>\n      <in1 href="#4"/>', '<in1 href="#4"/>\n      <in0 href="#1"/>')]),
    ("a third accessor", [('<in1 href="#4"/>', '<in1 href="#4"/><in2 xsi:type="xsd:string">x</in2>')]),
    ("a wrong count in the array's type", [("NS1:MedicamentoDTO[1]", "NS1:MedicamentoDTO[5]")]),
    ("a missing element", [(CRM, "")]),
    ("an element twice", [(CRM, CRM + '<nuCrm xsi:type="xsd:string">1</nuCrm>')]),
    ("no xsi:type on any value", [(' xsi:type="xsd:string"', ""), (' xsi:type="xsd:double"', ""),
                                  (' xsi:type="xsd:dateTime"', "")]),
]


def changed(body, changes):
    for old, new in changes:
        if old not in body:
            raise RuntimeError(f"the request holds no {old!r}")
        body = body.replace(old, new)
    return body


def outcome(url, body, context=None):
    """("reply", "", "") or ("fault", faultcode, faultstring)."""
    request = urllib.request.Request(url, data=body.encode("utf-8"),
                                     headers={"Content-Type": "text/xml; charset=utf-8", "SOAPAction": '""'})
    try:
        with urllib.request.urlopen(request, context=context, timeout=60) as answer:
            text = answer.read().decode("utf-8")
    except urllib.error.HTTPError as e:
        text = e.read().decode("utf-8")
    fault = re.search(r"<faultstring[^>]*>(.*?)</faultstring>", text, re.S)
    if not fault:
        return ("reply", "", "")
    code = re.search(r"<faultcode[^>]*>(.*?)</faultcode>", text, re.S).group(1)
    # The prefix of a QName is the writer's choice; Axis binds its own.
    local = code.split(":", 1)[-1]
    return ("fault", local, html.unescape(fault.group(1)))


def same(theirs, ours, body):
    """Equal outcomes, or the one known difference: where Axis quotes the
    number text sent, the stand-in names the element instead (the text may
    be a password). Same code and exception class, nothing else differs."""
    if theirs == ours:
        return True
    quoted = re.fullmatch(r'(java\.lang\.NumberFormatException: For input string): "(.*)"', theirs[2], re.S)
    if theirs[0] != "fault" or ours[:2] != theirs[:2] or not quoted:
        return False
    holder = re.search(r"<(\w+)[^>]*>\s*" + re.escape(quoted.group(2)) + r"\s*</\1>", body)
    return holder is not None and ours[2] == f"{quoted.group(1)} in {holder.group(1)}"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    server_command, request_file = sys.argv[1], sys.argv[2]
    classpath = [os.path.join("/usr/share/java", jar) for jar in JARS]
    missing = [jar for jar in classpath if not os.path.exists(jar)]
    if missing or not shutil.which("javac") or not shutil.which("java"):
        print(f"axis_comparison: skipped, Axis 1 or a JDK is missing here ({', '.join(missing) or 'javac'}); "
              "Debian's libaxis-java and default-jdk-headless bring them")
        return SKIPPED
    with open(request_file, encoding="utf-8") as f:
        own = f.read()

    stand_in = subprocess.Popen([server_command], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    axis = None
    work = tempfile.mkdtemp(prefix="quintaro-axis-")
    try:
        info = {}
        for line in stand_in.stdout:
            line = line.rstrip("\n")
            if line == "ready":
                break
            key, _, value = line.partition("=")
            info[key] = value
        context = ssl.create_default_context(cafile=info["ca"])
        with urllib.request.urlopen(info["wsdl"], context=context, timeout=60) as answer:
            with open(os.path.join(work, "service.wsdl"), "wb") as f:
                f.write(answer.read())
        cp = ":".join(classpath)
        subprocess.run(["java", "-cp", cp, "org.apache.axis.wsdl.WSDL2Java", "-s", "-S", "true", "-o",
                        os.path.join(work, "gen"), os.path.join(work, "service.wsdl")],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        package = os.path.join(work, "gen", "org", "datasus", "service")
        with open(os.path.join(package, "ServicoSolicitacaoWSSoapBindingImpl.java"), "w") as f:
            f.write(IMPLEMENTATION)
        classes = os.path.join(work, "classes")
        sources = [os.path.join(package, name) for name in os.listdir(package) if name.endswith(".java")]
        subprocess.run(["javac", "-nowarn", "-cp", cp, "-d", classes] + sources, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port = free_port()
        cp = cp + ":" + classes
        axis = subprocess.Popen(["java", "-cp", cp, "org.apache.axis.transport.http.SimpleAxisServer", "-p",
                                 str(port)], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Deploying waits for the server to listen: AdminClient retries
        # nothing, so it is run again until the server answers it.
        deadline = time.monotonic() + 120
        while True:
            deployed = subprocess.run(["java", "-cp", cp, "org.apache.axis.client.AdminClient", "-p", str(port),
                                       os.path.join(package, "deploy.wsdd")], capture_output=True, text=True)
            if "Done processing" in deployed.stdout:
                break
            if axis.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("Axis did not start: " + deployed.stdout + deployed.stderr)
        axis_url = f"http://127.0.0.1:{port}/axis/services/ServicoSolicitacaoWS"

        differ = 0
        for name, changes in CHANGES:
            body = changed(own, changes)
            theirs = outcome(axis_url, body)
            ours = outcome(info["url"], body, context)
            if not same(theirs, ours, body):
                differ += 1
                print(f"DIFFERS {name}: Axis {theirs}, the stand-in {ours}")
        print(f"axis_comparison: {len(CHANGES) - differ} of {len(CHANGES)} changes got the same outcome from "
              "Axis 1 and the stand-in")
        return 1 if differ else 0
    finally:
        if axis:
            axis.kill()
            axis.wait()
        stand_in.stdin.close()
        stand_in.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
