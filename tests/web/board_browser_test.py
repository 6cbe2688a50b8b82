#!/usr/bin/env python3
"""The board in a real browser: qm7305-web started on a free port over a fresh
database (SQLite, or a schema of the test command's PostgreSQL server), opened
in headless Chromium with a token. The tiles show the command line's figures,
a machine named like markup shows as text, a tile follows the live table within
the board's refresh plus 5 s, and a wrong token is refused. A second board over
the same database, with users, lets a user with the right give a stop of
yesterday its reason on the OEE page, which then shows it in its Pareto; the
tiles' OEE is the plant document's.

  board_browser_test.py --web qm7305-web --cli qm7305-cli --backend sqlite|postgresql
  board_browser_test.py ... --screenshots DIR   (the pictures of docs/; no checks)

Exit code 0 when every check holds, 1 otherwise, 77 when the PostgreSQL case
has no server (QM_TEST_PG_URL).
"""

import argparse
import base64
import csv
import datetime
import io
import json
import os
import select
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request
import uuid

from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException, StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

XSS = "<img src=x onerror=alert(1)>"
TOKEN = "quadro-de-teste-0123456789"
USER, PASSWORD = "ana", "senha de teste"
REASON = "Falta de material"
# The board reads the database once a second and a page asks once a second.
UPDATE_SECONDS = 2
failures = []


def check(ok, what):
    print(("ok    " if ok else "FALHA ") + what)
    if not ok:
        failures.append(what)


class Db:
    """Runs SQL on the test's database, behind the program's back."""

    def __init__(self, backend, dados):
        self.backend = backend
        if backend == "sqlite":
            self.conn = sqlite3.connect(os.path.join(dados, "QM7305.sqlite"))
        else:
            self.url = os.environ["QM_TEST_PG_URL"]
            self.schema = "qmw_" + uuid.uuid4().hex[:12]
            self.psql("CREATE SCHEMA " + self.schema, schema=False)

    def psql(self, sql, schema=True):
        text = ("SET search_path TO %s;\n" % self.schema if schema else "") + sql
        subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", self.url], input=text.encode(), check=True,
                       stdout=subprocess.DEVNULL)

    def caminho(self):
        if self.backend == "sqlite":
            return ""
        return self.url + "?options=-csearch_path%3D" + self.schema

    def run(self, sql):
        if self.backend == "sqlite":
            self.conn.executescript(sql)
            self.conn.commit()
        else:
            self.psql(sql)

    def drop(self):
        if self.backend == "postgresql":
            self.psql("SET client_min_messages = warning; DROP SCHEMA %s CASCADE" % self.schema, schema=False)


def quote(text):
    return "'" + text.replace("'", "''") + "'"


def run(cmd):
    r = subprocess.run(cmd, capture_output=True)
    if r.returncode != 0:
        sys.exit("%s: %s" % (" ".join(cmd), r.stderr.decode()))
    return r.stdout.decode()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def setup(args, root):
    dados = os.path.join(root, "dados")
    run([args.cli, "init", "--dados", dados])
    db = Db(args.backend, dados)
    line = "" if args.backend == "sqlite" else "prensas"
    settings = os.path.join(dados, "QM7305Konfg.txt")
    with open(settings, encoding="utf-8", newline="") as f:
        lines = f.read().split("\r\n")
    lines = ["Caminho=" + db.caminho() if l.startswith("Caminho=") else l for l in lines]
    lines.insert(1, "Linha=" + line)
    with open(settings, "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(lines))
    names = [XSS, "Prensa 2", "Torno 3", "Injetora 4"]
    with open(os.path.join(dados, "QM7305makina.txt"), "w", encoding="utf-8", newline="") as f:
        f.write("\r\n".join(["Tx_Todas"] + names) + "\r\n")
    # The server's schema is made by the program's first connection.
    run([args.cli, "--dados", dados, "machines", "list"])
    timestamp = "DATETIME" if args.backend == "sqlite" else "TIMESTAMP"
    today = datetime.date.today()
    d = today.strftime("%d/%m/%Y")
    iso = today.isoformat()
    sql = ["DELETE FROM Geral;"]
    sql.append("""CREATE TABLE IF NOT EXISTS tbAoVivo (
    Linha TEXT NOT NULL DEFAULT '', Endereco INTEGER NOT NULL, NomeServo TEXT, Estado TEXT NOT NULL,
    Desde %s NOT NULL, Leitura %s NOT NULL, LeituraUtc %s NOT NULL, Pecas BIGINT,
    Trabalhado BIGINT, Parado BIGINT, Energizado BIGINT, PRIMARY KEY (Linha, Endereco));""" % (
        timestamp, timestamp, timestamp))
    for a, name in enumerate(names, 1):
        sql.append("INSERT INTO Geral (Linha, Endereco, NomeServo) VALUES (%s, %d, %s);" % (quote(line), a, quote(name)))
    events = [(1, 10, "HLinOn", "06:00:00"), (1, 10, "Hon", "06:10:00"), (1, 42, "Hoff", "08:00:00"),
              (1, 42, "Hon", "08:30:00"), (2, 5, "HLinOn", "05:00:00"), (2, 5, "Hon", "05:30:00"),
              (2, 9, "Hoff", "07:00:00"), (3, 1, "HLinOn", "06:00:00"), (3, 2, "HLinOff", "07:15:00")]
    for unit, counter, column, time in events:
        sql.append("INSERT INTO tbHorimetro (Linha, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, %s) "
                   "VALUES (%s, %d, 'x', %d, %s, '09:00:00', %s, %s);" % (column, quote(line), unit, counter,
                                                                           quote(d), quote(d), quote(time)))
    # Yesterday, collected at 09:00 and at noon: unit 1 on at 06:00, working
    # 06:10-08:00 and from 08:30; unit 2 stopped at 07:00. Two shifts every
    # day, an ideal cycle, rejects of a shift.
    y = (today - datetime.timedelta(days=1)).strftime("%d/%m/%Y")
    for unit, counter, column, time, collected in [
            (1, 30, "HLinOn", "06:00:00", "09:00:00"), (1, 30, "Hon", "06:10:00", "09:00:00"),
            (1, 30, "Hoff", "08:00:00", "09:00:00"), (1, 200, "Hon", "08:30:00", "12:00:00"),
            (2, 1, "HLinOn", "05:00:00", "12:00:00"), (2, 1, "Hon", "05:30:00", "12:00:00"),
            (2, 4, "Hoff", "07:00:00", "12:00:00")]:
        sql.append("INSERT INTO tbHorimetro (Linha, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, %s) "
                   "VALUES (%s, %d, 'x', %d, %s, %s, %s, %s);" % (column, quote(line), unit, counter, quote(y),
                                                                   quote(collected), quote(y), quote(time)))
    sql.append("INSERT INTO tbRefugos (Linha, Endereco, Data, Turno, Refugos, Usuario, Quando) VALUES "
               "(%s, 1, %s, 'Manhã', 10, 'eva', %s);" % (quote(line), quote((today - datetime.timedelta(days=1))
                                                                             .isoformat()), quote(iso + "T00:00:00")))
    for shift, start, end in [("Manhã", "05:00", "14:00"), ("Tarde", "14:00", "22:00")]:
        sql.append("INSERT INTO tbTurnos (Linha, Turno, Inicio, Fim, Dias, Pausas) VALUES (%s, %s, %s, %s, '1234567', "
                   "'');" % (quote(line), quote(shift), quote(start), quote(end)))
    sql.append("INSERT INTO tbCicloIdeal (Linha, Endereco, Segundos) VALUES (%s, 1, 60);" % quote(line))
    now = datetime.datetime.utcnow().strftime("%Y-%m-%dT%H:%M:%S")
    live = [(1, "Trabalhando", "08:30:00", 60), (2, "Parado", "07:00:00", 9), (3, "Desligado", "07:15:00", 2)]
    for unit, state, since, pieces in live:
        sql.append("INSERT INTO tbAoVivo (Linha, Endereco, NomeServo, Estado, Desde, Leitura, LeituraUtc, Pecas) "
                   "VALUES (%s, %d, 'x', %s, %s, %s, %s, %d);" % (quote(line), unit, quote(state),
                                                                  quote(iso + "T" + since), quote(iso + "T09:00:00"),
                                                                  quote(now), pieces))
    sql.append("INSERT INTO tbFalhas (Linha, Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha) "
               "VALUES (%s, 2, 'Prensa 2', %s, %s, 'falha', 'correia rompida');" % (quote(line), quote(now), quote(now)))
    db.run("\n".join(sql))
    with open(os.path.join(root, "token"), "w") as f:
        f.write(TOKEN + "\n")
    r = subprocess.run([args.web, "--hash-password", USER, "--direitos", "motivos"], input=(PASSWORD + "\n").encode(),
                       capture_output=True, check=True)
    with open(os.path.join(root, "usuarios"), "wb") as f:
        f.write(r.stdout)
    return dados, db, line, d


def start_board(args, root, dados, access="--token-file", name="token"):
    port = free_port()
    proc = subprocess.Popen([args.web, "--dados", dados, "--listen", "127.0.0.1:%d" % port, access,
                             os.path.join(root, name)], stderr=subprocess.PIPE)
    # It says where it serves once it listens.
    ready, _, _ = select.select([proc.stderr], [], [], 30)
    line = proc.stderr.readline().decode() if ready else ""
    if not line.startswith("Quadro em http://127.0.0.1:%d/" % port):
        proc.kill()
        sys.exit("qm7305-web did not start: " + line + proc.stderr.read().decode())
    return proc, "http://127.0.0.1:%d" % port


def browser():
    options = webdriver.ChromeOptions()
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--window-size=1280,900",
              "--lang=pt-BR"):
        options.add_argument(a)
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    return webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"), options=options)


def tile(driver, address):
    return driver.find_element(By.CSS_SELECTOR, '.bloco[data-endereco="%d"]' % address)


def cli_figures(args, dados, line, day, unit):
    cmd = [args.cli, "--dados", dados, "results", "--units", str(unit), "--from", day, "--to", day]
    if line:
        cmd += ["--line", line]
    rows = list(csv.reader(io.StringIO(run(cmd)), delimiter=";"))
    return dict(zip(rows[0], rows[1]))


def checks(args, dados, db, line, day, base, driver):
    driver.get(base + "/")
    check(driver.find_element(By.TAG_NAME, "p").text ==
          "Acesso restrito: abra o endereco com ?token=... ou entre com usuario e senha", "sem token: acesso restrito")
    driver.get(base + "/?token=token-errado")
    check(driver.find_element(By.TAG_NAME, "p").text == "Token de acesso invalido", "token errado recusado")
    driver.get(base + "/?token=" + TOKEN)
    check(driver.current_url == base + "/", "o token sai do endereco")

    for unit in (1, 2, 3):
        expected = cli_figures(args, dados, line, day, unit)
        t = tile(driver, unit)
        shown = {
            "Maquina": t.find_element(By.CLASS_NAME, "nome").text,
            "Pecas": t.find_element(By.CLASS_NAME, "pecas").text,
            "Trabalhado h:m": t.find_element(By.CLASS_NAME, "trabalhado").text,
            "Parado h:m": t.find_element(By.CLASS_NAME, "parado").text,
            "Trabalhado/Energizado %": t.find_element(By.CLASS_NAME, "percentual").text,
        }
        check(shown == {k: expected[k] for k in shown}, "bloco %d igual ao qm7305-cli results: %s" % (unit, shown))
    check(tile(driver, 1).find_element(By.CLASS_NAME, "nome").text == XSS, "o nome com marcacao aparece como texto")
    check(not driver.find_elements(By.CSS_SELECTOR, "main img"), "nenhuma imagem criada pelo nome")
    try:
        driver.switch_to.alert
        check(False, "nenhum alerta")
    except NoAlertPresentException:
        check(True, "nenhum alerta")
    check(tile(driver, 1).find_element(By.CLASS_NAME, "estado").text == "Trabalhando", "bloco 1 Trabalhando")
    check(tile(driver, 4).find_element(By.CLASS_NAME, "estado").text == "sem dados", "bloco 4 sem dados")
    check(tile(driver, 2).find_element(By.CLASS_NAME, "falha").text == "Falha: falha", "bloco 2 com falha")

    # The live table changes: the open page follows without a reload.
    marker = driver.find_element(By.TAG_NAME, "header")
    now = datetime.datetime.utcnow().strftime("%Y-%m-%dT%H:%M:%S")
    db.run("UPDATE tbAoVivo SET Estado = 'Desligado', Desde = %s, LeituraUtc = %s WHERE Linha = %s AND Endereco = 2;"
           % (quote(datetime.date.today().isoformat() + "T09:05:00"), quote(now), quote(line)))
    try:
        # The tile read while the page puts the new one in its place is read again.
        WebDriverWait(driver, UPDATE_SECONDS + 5, ignored_exceptions=[StaleElementReferenceException]).until(
            lambda d: tile(d, 2).find_element(By.CLASS_NAME, "estado").text == "Desligado")
        check(True, "bloco 2 passou a Desligado sem recarregar")
    except Exception as e:  # the wait's timeout, or the tile gone
        check(False, "bloco 2 passou a Desligado sem recarregar (%s)" % type(e).__name__)
    check(marker.is_displayed(), "a pagina nao foi recarregada")
    check("st-desligado" in tile(driver, 2).get_attribute("class"), "bloco 2 na cor de Desligado")

    driver.get(base + "/?tv=1")
    check("tv" in driver.find_element(By.TAG_NAME, "body").get_attribute("class").split(), "modo TV")

    # The tiles' OEE is the plant document's, of the same version.
    driver.get(base + "/")
    seen = {}

    def same(d):
        plant = api(base, "/api/planta", "Bearer " + TOKEN)
        seen["planta"], seen["blocos"] = plant_oee(plant), tiles_oee(d)
        return (str(plant["versao"]) == d.find_element(By.ID, "conteudo").get_attribute("data-versao")
                and seen["planta"] == seen["blocos"])
    try:
        WebDriverWait(driver, UPDATE_SECONDS + 5, ignored_exceptions=[StaleElementReferenceException]).until(same)
        check(True, "OEE dos blocos igual ao da API: %s" % seen["blocos"])
    except Exception as e:  # the wait's timeout
        check(False, "OEE dos blocos igual ao da API (%s): %s" % (type(e).__name__, seen))


def api(base, path, authorization):
    request = urllib.request.Request(base + path, headers={"Authorization": authorization})
    with urllib.request.urlopen(request, timeout=30) as r:
        return json.loads(r.read().decode())


def tiles_oee(driver):
    return {int(t.get_attribute("data-endereco")): (t.find_element(By.CLASS_NAME, "oee-hoje").text,
                                                    t.find_element(By.CLASS_NAME, "oee-turno").text)
            for t in driver.find_elements(By.CSS_SELECTOR, ".bloco")}


def plant_oee(plant):
    cell = lambda row: row["OEE"] if row else "-"
    return {m["Endereco"]: (cell(m["OEE hoje"]), cell(m["OEE turno"]))
            for l in plant["linhas"] for m in l["maquinas"]}


def as_user(driver):
    """Every request of the browser carries the user's name and password (HTTP Basic)."""
    basic = "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
    driver.execute_cdp_cmd("Network.enable", {})
    driver.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": {"Authorization": basic}})
    return basic


def pareto_rows(driver):
    return [[c.text for c in r.find_elements(By.TAG_NAME, "td")]
            for r in driver.find_elements(By.CSS_SELECTOR, "table.pareto tbody tr")]


def give_reason(line, base, driver):
    """Opens yesterday's OEE page and gives unit 1's stop at 08:00 its reason through the form."""
    y = (datetime.date.today() - datetime.timedelta(days=1)).isoformat()
    query = "linha=%s&de=%s&ate=%s" % (urllib.parse.quote(line), y, y)
    driver.get(base + "/oee?" + query)
    form = driver.find_element(By.XPATH, '//form[@class="motivo"][input[@name="endereco"][@value="1"]]'
                                         '[input[@name="inicio"][@value="%sT08:00:00"]]' % y)
    Select(form.find_element(By.NAME, "motivo")).select_by_visible_text(REASON)
    form.find_element(By.TAG_NAME, "button").click()
    WebDriverWait(driver, UPDATE_SECONDS + 5, ignored_exceptions=[StaleElementReferenceException]).until(
        lambda d: any(r and r[0] == REASON for r in pareto_rows(d)))
    return query


def oee_checks(line, base, driver):
    basic = as_user(driver)
    try:
        query = give_reason(line, base, driver)
        check(True, "o motivo dado no formulario aparece no Pareto")
    except Exception as e:  # the wait's timeout, or no form
        check(False, "o motivo dado no formulario aparece no Pareto (%s)" % type(e).__name__)
        return
    check(driver.current_url == base + "/oee?" + query, "de volta a mesma pagina de OEE: " + driver.current_url)
    header = ["Motivo", "Paradas", "Tempo parado h:m", "Parcela", "Acumulado"]
    expected = [[r[k] for k in header] for r in api(base, "/api/pareto?" + query, basic)]
    shown = pareto_rows(driver)
    check(shown == expected, "Pareto da pagina igual ao da API: %s" % shown)
    day = (datetime.date.today() - datetime.timedelta(days=1)).strftime("%d/%m/%Y")
    given = [(s["Motivo"], s["Informado por"]) for s in api(base, "/api/paradas?" + query, basic)
             if s["Endereco"] == "1" and s["Inicio"] == day + " 08:00:00"]
    check(given == [(REASON, USER)], "a parada guarda o motivo e quem o deu: %s" % given)


def screenshots(base, line, driver, out):
    os.makedirs(out, exist_ok=True)
    driver.get(base + "/?token=" + TOKEN)
    pages = [("quadro-fabrica.png", "/", (1280, 700)), ("quadro-tv.png", "/?tv=1", (1920, 1080)),
             ("quadro-linha.png", "/linha?nome=" + line, (1280, 900)),
             ("quadro-maquina.png", "/maquina?endereco=2&linha=" + line, (1280, 1100)),
             ("quadro-celular.png", "/", (400, 860))]
    for name, path, size in pages:
        driver.set_window_size(*size)
        driver.get(base + path)
        driver.save_screenshot(os.path.join(out, name))
        print("escrito " + os.path.join(out, name))


def oee_screenshot(base, line, driver, out):
    as_user(driver)
    driver.set_window_size(1280, 2000)
    give_reason(line, base, driver)
    driver.save_screenshot(os.path.join(out, "quadro-oee.png"))
    print("escrito " + os.path.join(out, "quadro-oee.png"))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--web", required=True)
    p.add_argument("--cli", required=True)
    p.add_argument("--backend", choices=("sqlite", "postgresql"), default="sqlite")
    p.add_argument("--screenshots")
    args = p.parse_args()
    if args.backend == "postgresql" and not os.environ.get("QM_TEST_PG_URL"):
        print("sem servidor PostgreSQL (QM_TEST_PG_URL): pulado")
        return 77
    root = tempfile.mkdtemp(prefix="qm7305-quadro-")
    proc = users_proc = driver = db = None
    try:
        dados, db, line, day = setup(args, root)
        proc, base = start_board(args, root, dados)
        users_proc, users_base = start_board(args, root, dados, "--users-file", "usuarios")
        driver = browser()
        if args.screenshots:
            screenshots(base, line, driver, args.screenshots)
            oee_screenshot(users_base, line, driver, args.screenshots)
        else:
            checks(args, dados, db, line, day, base, driver)
            oee_checks(line, users_base, driver)
    finally:
        if driver:
            driver.quit()
        for p in (proc, users_proc):
            if p:
                p.send_signal(signal.SIGTERM)
                code = p.wait(timeout=30)
                check(code == 0, "qm7305-web encerrado por SIGTERM com codigo 0 (%d)" % code)
        if db:
            db.drop()
        shutil.rmtree(root, ignore_errors=True)
    print("%d falha(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
