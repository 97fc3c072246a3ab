#!/usr/bin/env python3
"""A client generated from the service's description by a common SOAP
toolkit (Python's zeep) calls the five operations of a loopback authorizer
(the stand-in, its description its own ?wsdl) and reads their replies, as a
point-of-sale developer's code would.

Usage: described_client.py SERVER [ARG...]

SERVER is started as a child; it prints key=value lines (url, ca, wsdl, cnpj,
login, pharmacy-password, seller-password, seller-cpf) and then "ready", and
serves until its standard input ends. wsdl is where the description is: a
file or the server's own ?wsdl. Exits 77 (skipped) where zeep is missing.
"""

import datetime
import os
import subprocess
import sys
from urllib.parse import urlparse

SKIPPED = 77
ENCODING_NS = "http://schemas.xmlsoap.org/soap/encoding/"
# zeep resolves the encoding namespace by fetching it; it is given this copy.
ENCODING_SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "schemas",
                               "soap-encoding.xsd")

try:
    import requests
    import zeep
    from zeep.transports import Transport
except ImportError as e:
    print(f"described_client: skipped, zeep is missing here ({e}); Debian's python3-zeep brings it")
    sys.exit(SKIPPED)


class LoopbackTransport(Transport):
    """Loads the description and its schemas from loopback or local files only."""

    def load(self, url):
        if url.rstrip("/") == ENCODING_NS.rstrip("/"):
            with open(ENCODING_SCHEMA, "rb") as f:
                return f.read()
        parsed = urlparse(url)
        if parsed.scheme in ("http", "https") and parsed.hostname not in ("127.0.0.1", "localhost"):
            raise RuntimeError(f"the description refers to {url}, which is not on this machine")
        return super().load(url)


def start(command):
    """The server as a child, and what it printed before "ready" (ctest's
    time limit catches one that hangs)."""
    server = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    info = {}
    for line in server.stdout:
        line = line.rstrip("\n")
        if line == "ready":
            return server, info
        key, _, value = line.partition("=")
        info[key] = value
    raise RuntimeError(f"the server ended before it was ready (exit code {server.wait()})")


class Checks:
    def __init__(self):
        self.failures = []

    def equal(self, what, got, expected):
        if got != expected:
            self.failures.append(f"{what}: {got!r}, expected {expected!r}")

    def true(self, what, condition):
        if not condition:
            self.failures.append(what)


def medicine_line(barcode, **values):
    """A MedicamentoDTO: the description gives its doubles no nil, so all are sent."""
    line = {name: 0.0 for name in (
        "qtAutorizada", "qtDevolvida", "qtEstornada", "qtPrescrita", "qtSolicitada", "vlPrecoSubsidiadoMS",
        "vlPrecoSubsidiadoPaciente", "vlPrecoSubsidiadoPacientePosEstorno", "vlPrecoVenda",
        "vlrSubsidiadoMSPosEstorno", "vlrTotalVendaPosEstorno")}
    line["coCodigoBarra"] = barcode
    line.update(values)
    return line


def call_all(client, info, check):
    service = client.service
    credentials = {
        "senhaFarmacia": info["pharmacy-password"],
        "senhaVendedor": info["seller-password"],
        "usuarioFarmacia": info["login"],
        "usuarioVendedor": info["seller-cpf"],
    }
    barcode = "7899095201484"
    coupon = "77"

    granted = service.executarSolicitacao(in0={
        "arrMedicamentoDTO": [medicine_line(barcode, qtPrescrita=30.0, qtSolicitada=30.0, vlPrecoVenda=17.5)],
        "coSolicitacaoFarmacia": "4321",
        "dnaEstacao": "DNA-ESTACAO-01",
        "dtEmissaoReceita": datetime.datetime.now().replace(microsecond=0),
        "nuCnpj": info["cnpj"],
        "nuCpf": "98765432100",
        "nuCrm": "123456",
        "sgUfCrm": "SP",
    }, in1=credentials)
    check.equal("executarSolicitacao: inAutorizacaoSolicitacao", granted.inAutorizacaoSolicitacao, "00S")
    check.equal("executarSolicitacao: coSolicitacaoFarmacia", granted.coSolicitacaoFarmacia, "4321")
    check.true("executarSolicitacao: an authorization number", bool(granted.nuAutorizacao))
    check.true("executarSolicitacao: a patient's name", bool(granted.noPessoa))
    authorization = granted.nuAutorizacao

    confirmed = service.confirmarAutorizacao(in0={
        "coSolicitacaoFarmacia": "4321",
        "descMensagem": None,
        "nuAutorizacao": authorization,
        "nuCupomFiscal": coupon,
    }, in1=credentials)
    check.equal("confirmarAutorizacao: inAutorizacaoSolicitacao", confirmed.inAutorizacaoSolicitacao, "00A")
    check.equal("confirmarAutorizacao: nuAutorizacao", confirmed.nuAutorizacao, authorization)
    check.equal("confirmarAutorizacao: nuCupomFiscal", confirmed.nuCupomFiscal, coupon)

    lines = granted.arrMedicamentoDTO or []
    check.equal("executarSolicitacao: its medicine lines' barcodes", [line.coCodigoBarra for line in lines],
                [barcode])
    if lines:
        check.equal("executarSolicitacao: qtAutorizada", lines[0].qtAutorizada, 30.0)
        # 30 x 17.50: the patient pays 10 %, the ministry the rest.
        check.equal("executarSolicitacao: vlPrecoSubsidiadoPaciente", lines[0].vlPrecoSubsidiadoPaciente, 52.5)
        check.equal("executarSolicitacao: vlPrecoSubsidiadoMS", lines[0].vlPrecoSubsidiadoMS, 472.5)

    received = service.confirmarRecebimento(in0={
        "arrMedicamentoDTO": [medicine_line(line.coCodigoBarra, qtAutorizada=line.qtAutorizada,
                                            vlPrecoSubsidiadoMS=line.vlPrecoSubsidiadoMS,
                                            vlPrecoSubsidiadoPaciente=line.vlPrecoSubsidiadoPaciente)
                              for line in lines],
        "nuAutorizacao": authorization,
        "nuCupomFiscal": coupon,
    }, in1=credentials)
    check.equal("confirmarRecebimento: codigoRetorno", received.codigoRetorno, "00R")
    check.equal("confirmarRecebimento: nuAutorizacao", received.nuAutorizacao, authorization)

    today = datetime.datetime.now().replace(hour=0, minute=0, second=0, microsecond=0)
    found = service.pesquisarAutorizacoes(in0={
        "dataFim": today + datetime.timedelta(days=1),
        "dataInicio": today - datetime.timedelta(days=1),
        "nuCnpj": info["cnpj"],
        "nuCnpjMatriz": None,
        "numeroPagina": 1,
        "statusTransacao": None,
    }, in1=credentials)
    hits = found.arrItemPesquisaDTO or []
    check.true("pesquisarAutorizacoes: the authorization granted is listed",
               any(hit.nuAutorizacao == authorization for hit in hits))
    for hit in hits:
        if hit.nuAutorizacao == authorization:
            check.true("pesquisarAutorizacoes: its medicine lines, read through the array's references",
                       any(line.coCodigoBarra == barcode for line in hit.arrMedicamentoDTO or []))
            check.true("pesquisarAutorizacoes: its date of authorization", hit.dtAutorizacao is not None)

    reversed_ = service.executarEstorno(in0={
        "arrMedicamentoDTO": [medicine_line(barcode, qtDevolvida=30.0)],
        "nuAutorizacao": authorization,
        "nuCnpj": info["cnpj"],
    }, in1=credentials)
    check.equal("executarEstorno: inSituacaoEstorno", reversed_.inSituacaoEstorno, "00E")
    check.true("executarEstorno: a reversal number", bool(reversed_.nuEstorno))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    server, info = start(sys.argv[1:])
    try:
        session = requests.Session()
        session.verify = info["ca"]
        # Else requests lets REQUESTS_CA_BUNDLE and proxy variables override
        # the session: the server's CA and loopback only.
        session.trust_env = False
        client = zeep.Client(info["wsdl"], transport=LoopbackTransport(session=session, timeout=60))
        check = Checks()
        call_all(client, info, check)
    finally:
        server.stdin.close()
        server.wait(timeout=120)
    for failure in check.failures:
        print(f"described_client: {failure}")
    if check.failures:
        return 1
    print(f"described_client: zeep {zeep.__version__} called the five operations described at {info['wsdl']}"
          " and read their replies")
    return 0


if __name__ == "__main__":
    sys.exit(main())
