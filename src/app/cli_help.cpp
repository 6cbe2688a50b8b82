/*
 * Builds the help texts of qm7305-cli from the command table: a general help, a help for one
 * command, and the command sections of a manual page in roff. The general help lists every
 * command's usage line followed by a fixed block of general options. The per-command texts split
 * each usage line with syntaxOf, synopsisOf and summaryOf, then look up what each word and option
 * stands for in two tables and an example with notes in a third. Every listing goes through
 * allCommands, which puts init first and then the registered commands in the map's name order, so
 * help and manual list them the same way.
 */
#include "cli_help.h"

#include "cli_syntax.h"

#include <map>

namespace qm::cli {

namespace {

// Appended after the list of commands; its leading newline leaves a blank line between the list
// and this block.
const char *const kGeneralOptions = R"(
Opcoes (antes ou depois do comando):
  --dados DIR           diretorio de trabalho (padrao: ~/.local/share/qm7305/dados num programa
                        instalado; dados ao lado do programa quando ele roda da pasta em que foi compilado)
  --port NOME           porta serial (caminho do dispositivo), ou SIM para o simulador
  --sim-units N         unidades no simulador (padrao 4)
  --sim-at 1,5,7,7      enderecos das unidades no simulador (um endereco repetido: duas unidades nele)
  --fixed-timing        usa as esperas fixas em vez de terminar a leitura ao chegar a resposta
  --yes                 responde Sim/OK as perguntas
  --input TEXTO         resposta a uma caixa de entrada (pode repetir)
  --check               so confere a linha de comando (codigo 0 ou 2); nada e executado
  -h, --help            mostra esta ajuda (depois de um comando: a ajuda do comando)
  --version             mostra a versao
  Uma opcao com valor aceita --opcao VALOR ou --opcao=VALOR.

Opcoes dos comandos:
  --units 1,2,5         lista de enderecos das unidades
  --from/--to DD/MM/AAAA  faixa de datas
  --csv ARQUIVO         grava a listagem em CSV: ";" entre campos, virgula decimal, UTF-8 com BOM, CRLF
  --format json         imprime os dados em JSON (numeros como numeros, datas ISO 8601); sem ela, as
                        listagens saem em CSV (sem BOM) e as leituras em texto

Saida: os dados (leituras e listagens) vao para a saida padrao; mensagens, linhas de estado e
avisos vao para a saida de erros.

Codigos de saida:
  0  sucesso
  1  uma operacao falhou (qualquer mensagem E)
  2  linha de comando errada: comando ou opcao desconhecidos, palavra a mais ou a menos, valor
     invalido ou opcao obrigatoria faltando; nada foi feito e nada saiu na saida padrao
  3  faults poll achou uma unidade com falha

Use qm7305-cli COMANDO --help para a ajuda de um comando.
)";

// What a word of a synopsis stands for.
const std::map<QString, QString> &wordTexts()
{
    // Keys are synopsis placeholders, or "COMMAND PLACEHOLDER" when a word means something only in
    // that command. wordRows tries the command's key first, so "machines cycle SEGUNDOS" wins over
    // any plain SEGUNDOS. The static map is built on the first call and reused.
    static const std::map<QString, QString> texts{
        {QStringLiteral("ENDERECO"),
         QStringLiteral("endereco da unidade, de 1 a 247 (0 = todas, onde o comando o diz)")},
        {QStringLiteral("NOVO"), QStringLiteral("o novo endereco, de 1 a 247")},
        {QStringLiteral("VALOR"), QStringLiteral("o valor do contador, um numero inteiro")},
        {QStringLiteral("HORIMETRO_S"), QStringLiteral("tempo do WDT do horimetro em segundos (0 desliga)")},
        {QStringLiteral("CONTADOR_S"), QStringLiteral("tempo do WDT do contador em segundos (0 desliga)")},
        {QStringLiteral("ID"), QStringLiteral("o numero (id) da linha da tabela de falhas")},
        {QStringLiteral("ITEM"), QStringLiteral("o numero (id) do item de manutencao")},
        {QStringLiteral("TAREFA"), QStringLiteral("o nome da manutencao (entre aspas se tiver espacos)")},
        {QStringLiteral("HORAS"),
         QStringLiteral("horas trabalhadas entre duas manutencoes (virgula ou ponto decimal)")},
        {QStringLiteral("NOME"), QStringLiteral("o nome")},
        {QStringLiteral("TEXTO"), QStringLiteral("o texto (as palavras seguintes fazem parte dele)")},
        {QStringLiteral("CAMINHO"),
         QStringLiteral("pasta de um arquivo SQLite ou postgresql://USUARIO@SERVIDOR/BANCO (a senha nunca vai no "
                        "caminho: ~/.pgpass ou PGPASSFILE)")},
        {QStringLiteral("T1|T2|T3|T4|P1"),
         QStringLiteral("o horario: T1 a T4, ou P1 (o periodico); ou seu numero, 1 a 5")},
        {QStringLiteral("DD/MM/AAAA"), QStringLiteral("o dia")},
        {QStringLiteral("TURNO"), QStringLiteral("o nome do turno (turnos show)")},
        {QStringLiteral("ARQUIVO"),
         QStringLiteral("CSV com linhas turno;NOME;INICIO;FIM;DIAS;PAUSAS e folga;DD/MM/AAAA (o de turnos show)")},
        {QStringLiteral("INICIO"),
         QStringLiteral("o inicio da parada, \"DD/MM/AAAA HH:MM:SS\" entre aspas (paradas list)")},
        {QStringLiteral("MOTIVO"),
         QStringLiteral("um motivo da lista da fabrica (motivos show); as palavras seguintes fazem parte dele")},
        {QStringLiteral("machines cycle SEGUNDOS"),
         QStringLiteral("segundos por peca, maior que zero (virgula ou ponto decimal)")},
        // A word whose meaning is the command's own: "COMMAND WORD".
        {QStringLiteral("refugos set N"), QStringLiteral("pecas refugadas, de 0 em diante")},
        {QStringLiteral("motivos set MOTIVO"),
         QStringLiteral("cada motivo uma palavra (entre aspas se tiver espacos); a lista toda, na ordem")},
        {QStringLiteral("motivos minimo SEGUNDOS"),
         QStringLiteral("parada mais curta que recebe motivo, em segundos inteiros (padrao 300)")},
    };
    return texts;
}

// What an option stands for: by name, or by name and value when a name means
// two things (--to: a date, or db copy's server).
const std::map<QString, QString> &optionTexts()
{
    // Keyed by option name, or by "name placeholder" when one name has two meanings. optionRows
    // tries the longer key first, so "--to DD/MM/AAAA" gets the date text and a --to with any
    // other placeholder falls back to the server text under "to".
    static const std::map<QString, QString> texts{
        {QStringLiteral("units"), QStringLiteral("enderecos das unidades, separados por virgula")},
        {QStringLiteral("from"), QStringLiteral("primeiro dia da faixa")},
        {QStringLiteral("to DD/MM/AAAA"), QStringLiteral("ultimo dia da faixa (inclusive)")},
        {QStringLiteral("to"),
         QStringLiteral("o banco central (a senha nunca vai no endereco: ~/.pgpass ou PGPASSFILE)")},
        {QStringLiteral("csv"),
         QStringLiteral("grava a listagem em ARQUIVO: \";\" entre campos, virgula decimal, UTF-8 com BOM, CRLF")},
        {QStringLiteral("format"), QStringLiteral("imprime os dados em JSON")},
        {QStringLiteral("line"), QStringLiteral("os registros da linha de producao LINHA num banco compartilhado")},
        {QStringLiteral("all-lines"),
         QStringLiteral("todas as linhas de producao do banco num so documento, com a coluna Linha")},
        {QStringLiteral("until-now"), QStringLiteral("os tempos ate agora, como a caixa \"Ate agora\" da janela")},
        {QStringLiteral("hundredths"), QStringLiteral("em centesimos de hora")},
        {QStringLiteral("refresh"), QStringLiteral("le antes os horimetros das unidades cadastradas")},
        {QStringLiteral("pdf"), QStringLiteral("grava o relatorio em PDF")},
        {QStringLiteral("first"), QStringLiteral("primeiro endereco procurado (padrao 1)")},
        {QStringLiteral("last"), QStringLiteral("ultimo endereco procurado (padrao 247)")},
        {QStringLiteral("add"), QStringLiteral("acrescenta na lista as unidades achadas que nao estao nela")},
        {QStringLiteral("baud"), QStringLiteral("velocidade da linha")},
        {QStringLiteral("frame"), QStringLiteral("formato do byte")},
        {QStringLiteral("dst"), QStringLiteral("horario de verao das unidades")},
        {QStringLiteral("time"), QStringLiteral("hora do horario (P1: o Inicio)")},
        {QStringLiteral("period"), QStringLiteral("o intervalo do periodico")},
        {QStringLiteral("end"), QStringLiteral("o Fim do periodico (vazio: sem fim)")},
        {QStringLiteral("enable"), QStringLiteral("habilita o horario")},
        {QStringLiteral("disable"), QStringLiteral("desabilita o horario")},
        {QStringLiteral("reset"), QStringLiteral("\"Habilita Reset\": zera os contadores depois da coleta")},
        {QStringLiteral("horas"), QStringLiteral("para depois de N horas (padrao: ate SIGTERM)")},
        {QStringLiteral("inicio"), QStringLiteral("hora em que o turno comeca, no relogio das unidades")},
        {QStringLiteral("fim"), QStringLiteral("hora em que termina (ate o inicio ou antes: no dia seguinte)")},
        {QStringLiteral("dias"), QStringLiteral("dias da semana em que comeca, 1 (segunda) a 7: 1-5, 12345 ou 1,3,5")},
        {QStringLiteral("pausas"), QStringLiteral("pausas fora do tempo planejado, separadas por virgula")},
        {QStringLiteral("remove"), QStringLiteral("retira a folga")},
        {QStringLiteral("clear"), QStringLiteral("apaga o ciclo ideal (a maquina fica sem desempenho)")},
        {QStringLiteral("turno"), QStringLiteral("so o turno NOME")},
        {QStringLiteral("por"), QStringLiteral("uma linha por turno (padrao), por dia ou pela faixa toda")},
        {QStringLiteral("total-linha"), QStringLiteral("a linha toda, sem uma linha por maquina")},
    };
    return texts;
}

const std::map<QString, CommandDoc> &docs()
{
    // For each command: the example's arguments, printed after "qm7305-cli", and notes printed
    // below the summary. Empty notes are left out; a command with no entry gets neither an example
    // nor notes.
    static const std::map<QString, CommandDoc> d{
        {QStringLiteral("init"),
         {QStringLiteral("init --dados /srv/qm7305/dados"),
          QStringLiteral("Copia os arquivos que faltam do modelo; os que existem ficam como estao.")}},
        {QStringLiteral("address set"),
         {QStringLiteral("--port /dev/ttyUSB0 --yes address set 12"),
          QStringLiteral("So um servo pode estar ligado na linha: todos os que ouvem o endereco 0 mudam.")}},
        {QStringLiteral("clock read"), {QStringLiteral("--port /dev/ttyUSB0 clock read 1"), {}}},
        {QStringLiteral("clock set"),
         {QStringLiteral("--port /dev/ttyUSB0 clock set 0"), QStringLiteral("Usa a data e a hora deste PC.")}},
        {QStringLiteral("collect"),
         {QStringLiteral("--port /dev/ttyUSB0 collect --units 1,2,5"),
          QStringLiteral("Grava os eventos de cada unidade no banco e so entao apaga o datalogger dela. Diz quando o "
                         "relogio de uma unidade esta defasado do PC.")}},
        {QStringLiteral("counter read"), {QStringLiteral("--port /dev/ttyUSB0 counter read 3 --format json"), {}}},
        {QStringLiteral("counter set"), {QStringLiteral("--port /dev/ttyUSB0 counter set 3 0"), {}}},
        {QStringLiteral("db copy"),
         {QStringLiteral("db copy --to postgresql://qm@servidor/fabrica"),
          QStringLiteral("Copia de novo so o que for novo; a linha e a deste diretorio (linha set).")}},
        {QStringLiteral("dbpath set"),
         {QStringLiteral("dbpath set postgresql://qm@servidor/fabrica"),
          QStringLiteral("Um caminho com senha e recusado antes de qualquer gravacao.")}},
        {QStringLiteral("dbpath show"), {QStringLiteral("dbpath show"), {}}},
        {QStringLiteral("events list"),
         {QStringLiteral("events list --units 1,2 --from 01/03/2026 --to 31/03/2026 --csv eventos.csv"), {}}},
        {QStringLiteral("events purge"), {QStringLiteral("--yes events purge"), {}}},
        {QStringLiteral("faults clear"), {QStringLiteral("--yes faults clear"), {}}},
        {QStringLiteral("faults list"), {QStringLiteral("faults list --from 01/03/2026 --csv falhas.csv"), {}}},
        {QStringLiteral("faults note"), {QStringLiteral("faults note 12 correia rompida"), {}}},
        {QStringLiteral("faults poll"), {QStringLiteral("--port /dev/ttyUSB0 faults poll --units 1,2"), {}}},
        {QStringLiteral("hourmeter read"), {QStringLiteral("--port /dev/ttyUSB0 hourmeter read 1 --hundredths"), {}}},
        {QStringLiteral("hourmeter reset"), {QStringLiteral("--port /dev/ttyUSB0 --yes hourmeter reset 1"), {}}},
        {QStringLiteral("line set"),
         {QStringLiteral("--port /dev/ttyUSB0 --yes line set --baud 19200 --frame 8N1"),
          QStringLiteral("Todos os servos da linha mudam juntos; depois, a porta deste PC.")}},
        {QStringLiteral("line show"), {QStringLiteral("line show --format json"), {}}},
        {QStringLiteral("linha set"),
         {QStringLiteral("linha set prensas"),
          QStringLiteral("Cada linha da fabrica num banco compartilhado tem seu nome; as linhas ja gravadas no banco "
                         "SQLite deste diretorio passam a leva-lo.")}},
        {QStringLiteral("linha show"), {QStringLiteral("linha show"), {}}},
        {QStringLiteral("linhas list"), {QStringLiteral("linhas list --format json"), {}}},
        {QStringLiteral("log clear"), {QStringLiteral("--yes log clear"), {}}},
        {QStringLiteral("machines cycle"),
         {QStringLiteral("machines cycle 3 12,5"),
          QStringLiteral("Sem ciclo ideal a maquina fica sem desempenho nem OEE (oee diz \"sem ciclo ideal\").")}},
        {QStringLiteral("motivos minimo"), {QStringLiteral("motivos minimo 300"), {}}},
        {QStringLiteral("motivos set"),
         {QStringLiteral("motivos set Setup \"Falta de material\" Manutencao Qualidade \"Sem operador\" Outro"),
          QStringLiteral("Os motivos valem para todas as linhas do banco.")}},
        {QStringLiteral("motivos show"), {QStringLiteral("motivos show --format json"), {}}},
        {QStringLiteral("oee"),
         {QStringLiteral("oee --from 02/03/2026 --to 06/03/2026 --por dia --csv oee.csv"),
          QStringLiteral("Tempo planejado: os turnos sem as pausas, nas folgas nada. Disponibilidade = trabalhado / "
                         "planejado; desempenho = pecas x ciclo ideal / trabalhado; qualidade = (pecas - refugos) / "
                         "pecas; OEE = o produto (sem a qualidade quando os refugos nao foram informados).")}},
        {QStringLiteral("paradas list"),
         {QStringLiteral("paradas list --from 02/03/2026 --to 02/03/2026 --units 3"), {}}},
        {QStringLiteral("paradas motivo"),
         {QStringLiteral("paradas motivo 3 \"02/03/2026 09:14:00\" Falta de material"),
          QStringLiteral("Quem informou (o usuario do sistema) e quando ficam gravados com o motivo.")}},
        {QStringLiteral("paradas pareto"),
         {QStringLiteral("paradas pareto --from 01/03/2026 --to 31/03/2026 --all-lines --csv pareto.csv"), {}}},
        {QStringLiteral("refugos clear"), {QStringLiteral("refugos clear 3 02/03/2026 Manha"), {}}},
        {QStringLiteral("refugos set"),
         {QStringLiteral("refugos set 3 02/03/2026 Manha 12"),
          QStringLiteral("Quem informou (o usuario do sistema) e quando ficam gravados com os refugos.")}},
        {QStringLiteral("log show"), {QStringLiteral("log show"), {}}},
        {QStringLiteral("logger clear"), {QStringLiteral("--port /dev/ttyUSB0 --yes logger clear 4"), {}}},
        {QStringLiteral("logger size"), {QStringLiteral("--port /dev/ttyUSB0 logger size 4"), {}}},
        {QStringLiteral("machines add"), {QStringLiteral("machines add Prensa 7"), {}}},
        {QStringLiteral("machines list"), {QStringLiteral("machines list"), {}}},
        {QStringLiteral("machines remove"), {QStringLiteral("machines remove 7"), {}}},
        {QStringLiteral("machines rename"), {QStringLiteral("machines rename 7 Prensa hidraulica"), {}}},
        {QStringLiteral("maintenance add"), {QStringLiteral("maintenance add 1 \"Troca de oleo\" 500"), {}}},
        {QStringLiteral("maintenance due"),
         {QStringLiteral("--port /dev/ttyUSB0 maintenance due --refresh --pdf vencidas.pdf"),
          QStringLiteral("Sem --refresh, a lista sai dos totais gravados e nada e escrito.")}},
        {QStringLiteral("maintenance enrol"), {QStringLiteral("maintenance enrol 1"), {}}},
        {QStringLiteral("maintenance list"), {QStringLiteral("maintenance list 1 --format json"), {}}},
        {QStringLiteral("maintenance restart"), {QStringLiteral("--yes maintenance restart 1 3"), {}}},
        {QStringLiteral("ports"), {QStringLiteral("ports"), {}}},
        {QStringLiteral("results"),
         {QStringLiteral("results --units 1,2 --from 01/03/2026 --to 31/03/2026 --csv marco.csv"),
          QStringLiteral("Sem --all-lines, --units e obrigatoria.")}},
        {QStringLiteral("scan"), {QStringLiteral("--port /dev/ttyUSB0 scan --first 1 --last 32 --add"), {}}},
        {QStringLiteral("schedule live"),
         {QStringLiteral("schedule live 10"),
          QStringLiteral("Quem usa a porta (o servico ou o programa) le horimetro e contador de cada maquina entre as "
                         "coletas e grava o estado atual em tbAoVivo.")}},
        {QStringLiteral("schedule run"),
         {QStringLiteral("--port /dev/serial/by-id/usb-FTDI-if00-port0 schedule run"),
          QStringLiteral("O servico de uma linha (qm7305@.service). Recusa uma porta que outro programa usa.")}},
        {QStringLiteral("schedule set"), {QStringLiteral("schedule set T1 --units 1,2 --time 06:00:00 --enable"), {}}},
        {QStringLiteral("schedule show"), {QStringLiteral("schedule show"), {}}},
        {QStringLiteral("turnos folga"), {QStringLiteral("turnos folga 25/12/2026"), {}}},
        {QStringLiteral("turnos import"),
         {QStringLiteral("turnos import turnos.csv --line prensas"),
          QStringLiteral("O arquivo diz o calendario todo da linha; um erro (com a linha do arquivo) nao muda nada.")}},
        {QStringLiteral("turnos remove"), {QStringLiteral("turnos remove Noite"), {}}},
        {QStringLiteral("turnos set"),
         {QStringLiteral("turnos set Manha --inicio 06:00 --fim 14:00 --dias 1-5 --pausas 10:00-10:15"),
          QStringLiteral("Um turno de mesmo nome e trocado; dois turnos que se sobrepoem sao recusados.")}},
        {QStringLiteral("turnos show"), {QStringLiteral("turnos show --line prensas"), {}}},
        {QStringLiteral("timeline"),
         {QStringLiteral("timeline --units 1 --from 17/03/2026 --to 17/03/2026 --format json"),
          QStringLiteral("Sem --all-lines, --units e obrigatoria.")}},
        {QStringLiteral("totals"), {QStringLiteral("--port /dev/ttyUSB0 totals 1"), {}}},
        {QStringLiteral("watchdog read"), {QStringLiteral("--port /dev/ttyUSB0 watchdog read 2"), {}}},
        {QStringLiteral("watchdog set"), {QStringLiteral("--port /dev/ttyUSB0 watchdog set 2 600 300"), {}}},
    };
    return d;
}

// Makes a summary a sentence: "lista as falhas" becomes "Lista as falhas.". A text that already
// ends in a period gets none added.
QString sentence(QString text)
{
    // An empty text is returned as it is, which also keeps text[0] from being read on an empty
    // string.
    if (text.isEmpty())
        return text;
    text[0] = text[0].toUpper();
    return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
}

// "  WORD  what it is" lines, the second column lined up.
QString columns(const std::vector<std::pair<QString, QString>> &rows)
{
    // The width is that of the longest left text; every left text is padded to that width plus
    // two. With "ID" and "TEXTO", width is 5 and "ID" becomes "ID" and five spaces, so the right
    // texts start in one column.
    qsizetype width = 0;
    for (const auto &[left, right] : rows)
        width = std::max(width, left.size());
    QString text;
    for (const auto &[left, right] : rows)
        text += QStringLiteral("  ") + left.leftJustified(width + 2) + right + QLatin1Char('\n');
    return text;
}

// One row per synopsis word, in the synopsis order. A word with no text in either key still gets a
// row, with an empty right side.
std::vector<std::pair<QString, QString>> wordRows(const QString &name, const Syntax &s)
{
    std::vector<std::pair<QString, QString>> rows;
    for (const WordSpec &w : s.words) {
        // The command's own key is tried first, e.g. "refugos set N" before a plain "N".
        auto it = wordTexts().find(name + QLatin1Char(' ') + w.placeholder);
        if (it == wordTexts().end())
            it = wordTexts().find(w.placeholder);
        rows.emplace_back(w.placeholder, it != wordTexts().end() ? it->second : QString());
    }
    return rows;
}

std::vector<std::pair<QString, QString>> optionRows(const Syntax &s)
{
    std::vector<std::pair<QString, QString>> rows;
    for (const OptionSpec &o : s.options) {
        // Same two-step lookup as wordRows: "name placeholder" first, then the name alone.
        auto it = optionTexts().find(o.name + QLatin1Char(' ') + o.placeholder);
        if (it == optionTexts().end())
            it = optionTexts().find(o.name);
        // A flag with no placeholder shows as "--name"; an option with a value shows as "--name
        // PLACEHOLDER".
        const QString left =
            QStringLiteral("--") + o.name + (o.placeholder.isEmpty() ? QString() : QLatin1Char(' ') + o.placeholder);
        // A required option gets " (obrigatoria)" after its text, even when it has no text.
        rows.emplace_back(left, (it != optionTexts().end() ? it->second : QString())
                                    + (o.required ? QStringLiteral(" (obrigatoria)") : QString()));
    }
    return rows;
}

// Roff's special characters as text.
QString roff(QString text)
{
    // Backslashes are doubled first, so the backslashes added for hyphens on the next line are not
    // escaped again.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    // A hyphen becomes roff's minus sign, so "--units" renders as "\-\-units" and option names
    // keep real hyphens in the manual.
    text.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    // A line starting with "." or "'" would be read as a roff request; "\&" before it keeps it as
    // text.
    if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\'')))
        text.prepend(QStringLiteral("\\&"));
    return text;
}

} // namespace

const CommandInfo &initCommand()
{
    // init gets an entry of its own, with an empty run function and no options, so it appears in
    // the help and the manual without being in commandTable.
    static const CommandInfo init{
        {},
        QStringLiteral("init                  cria o diretorio de trabalho (dados) de uma instalacao nova"),
        {},
        Prints::Messages};
    return init;
}

std::vector<std::pair<QString, const CommandInfo *>> allCommands()
{
    // init is always first; the table's entries follow in std::map order, that is by name.
    std::vector<std::pair<QString, const CommandInfo *>> all{{QStringLiteral("init"), &initCommand()}};
    // The pointers point into commandTable's nodes and into the static init entry; map nodes do
    // not move when entries are added.
    for (const auto &[name, info] : commandTable())
        all.emplace_back(name, &info);
    return all;
}

const CommandDoc *commandDoc(const QString &name)
{
    const auto it = docs().find(name);
    // nullptr when the command has no entry in docs.
    return it == docs().end() ? nullptr : &it->second;
}

QString generalHelp()
{
    // The usage lines are printed as registered, so each one lines up only through its own
    // spacing.
    QString text = QStringLiteral("Uso: qm7305-cli [opcoes] COMANDO [ARGS] [+ COMANDO [ARGS] ...]\n\nComandos:\n");
    for (const auto &[name, info] : allCommands())
        text += QStringLiteral("  ") + info->usage + QLatin1Char('\n');
    return text + QString::fromLatin1(kGeneralOptions);
}

QString commandHelp(const QString &name)
{
    // A linear search through allCommands; a name matched twice keeps the last entry.
    const CommandInfo *info = nullptr;
    for (const auto &[n, i] : allCommands())
        if (n == name)
            info = i;
    // An unknown command name gets the general help instead of an error.
    if (!info)
        return generalHelp();
    // The words and options listed below come from this parse of the command's entry, not from the
    // help tables, so a word missing from wordTexts still shows.
    const Syntax s = syntaxOf(name, *info);
    // The order is the synopsis, then the summary as a sentence, the notes, the words, the
    // options, the example, and finally a pointer to the general options.
    QString text = QStringLiteral("Uso: qm7305-cli ") + synopsisOf(info->usage) + QStringLiteral("\n\n")
                   + sentence(summaryOf(info->usage)) + QLatin1Char('\n');
    const CommandDoc *doc = commandDoc(name);
    if (doc && !doc->notes.isEmpty())
        text += doc->notes + QLatin1Char('\n');
    if (!s.words.empty())
        text += QLatin1Char('\n') + columns(wordRows(name, s));
    if (!s.options.empty())
        text += QStringLiteral("\nOpcoes:\n") + columns(optionRows(s));
    // The example is printed whenever the command has a docs entry, even when its notes are empty.
    if (doc)
        text += QStringLiteral("\nExemplo:\n  qm7305-cli ") + doc->example + QLatin1Char('\n');
    return text + QStringLiteral("\nAs opcoes gerais (--dados, --port, --yes...) estao em qm7305-cli --help.\n");
}

QString manualSections()
{
    // The bracketed headings such as [COMMANDS] and [FILES] are written as plain lines; only the
    // entries under them are roff.
    QString t = QStringLiteral("[COMMANDS]\n");
    for (const auto &[name, info] : allCommands()) {
        const Syntax s = syntaxOf(name, *info);
        // Each command becomes a .SS subsection titled by its quoted synopsis, followed by its
        // summary sentence; both go through roff.
        t += QStringLiteral(".SS \"") + roff(synopsisOf(info->usage)) + QStringLiteral("\"\n")
             + roff(sentence(summaryOf(info->usage))) + QLatin1Char('\n');
        const CommandDoc *doc = commandDoc(name);
        if (doc && !doc->notes.isEmpty())
            t += roff(doc->notes) + QLatin1Char('\n');
        auto rows = wordRows(name, s);
        const auto options = optionRows(s);
        // Words and options share one run of .TP entries here, words first; the help keeps them in
        // two separate blocks.
        rows.insert(rows.end(), options.begin(), options.end());
        for (const auto &[left, right] : rows)
            t += QStringLiteral(".TP\n.B ") + roff(left) + QLatin1Char('\n') + roff(right) + QLatin1Char('\n');
        // The example is kept in a no-fill block indented by .RS and .RE. The program name is
        // escaped by hand because only the example's arguments go through roff.
        if (doc)
            t += QStringLiteral(".PP\nExemplo:\n.RS\n.nf\nqm7305\\-cli ") + roff(doc->example)
                 + QStringLiteral("\n.fi\n.RE\n");
    }
    // Written as raw roff, not passed through roff(), so its hyphens are already escaped as "\-"
    // and must stay so when this text is changed.
    t += QStringLiteral(
        "[FILES]\n"
        ".TP\n.I ~/.local/share/qm7305/dados/\n"
        "O diretorio de trabalho de um programa instalado (\\-\\-dados muda): QM7305Konfg.txt (configuracao), "
        "QM7305makina.txt (lista de maquinas), QM_7305Log.txt (log de comunicacao), QM7305.sqlite (banco de "
        "dados), simulador.json (unidades simuladas).\n"
        ".TP\n.I /var/lib/qm7305/linhas/LINHA/\n"
        "O diretorio de trabalho do servico de cada linha (qm7305@LINHA.service).\n"
        ".TP\n.I /usr/share/qm7305/dados.template/\n"
        "O modelo de um diretorio de trabalho novo.\n"
        "[ENVIRONMENT]\n"
        ".TP\n.B PGPASSFILE\n"
        "O arquivo de senhas do PostgreSQL (padrao ~/.pgpass, que so o dono pode ler): a senha de um banco "
        "central nunca vai no caminho.\n"
        ".TP\n.B QT_QPA_PLATFORM\n"
        "A plataforma grafica do Qt; com \\-\\-pdf o programa usa offscreen e nao precisa de tela.\n"
        ".TP\n.B XDG_DATA_HOME\n"
        "Onde fica qm7305/dados de um programa instalado (padrao ~/.local/share).\n"
        "[EXIT STATUS]\n"
        ".TP\n.B 0\nSucesso.\n"
        ".TP\n.B 1\nUma operacao falhou (qualquer mensagem E).\n"
        ".TP\n.B 2\nLinha de comando errada: comando ou opcao desconhecidos, palavra a mais ou a menos, valor "
        "invalido ou opcao obrigatoria faltando. Nada foi feito e nada saiu na saida padrao.\n"
        ".TP\n.B 3\nfaults poll achou uma unidade com falha.\n"
        "[SEE ALSO]\n"
        ".BR qm7305 (1),\n.BR qm7305\\-sim (1),\n.BR systemctl (1),\n.BR journalctl (1)\n");
    return t;
}

} // namespace qm::cli
