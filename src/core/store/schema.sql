-- The database of a fresh installation: the six tables of the program, and the
-- record of the units' stored logger bytes beside the events. The same script
-- makes an SQLite file and a PostgreSQL database: each ${NAME} is filled in by
-- the store's dialect (sql_dialect.cpp), the rest is plain SQL both run.
-- Every row carries the name of its line (`Linha`, empty for the one unnamed
-- line of a single PC): addresses 1..247 repeat on every line of a plant.
CREATE TABLE IF NOT EXISTS Geral (
    Linha     TEXT NOT NULL DEFAULT '',
    Endereco  INTEGER NOT NULL,
    NomeServo TEXT,
    ParcReset ${DATETIME},
    PRIMARY KEY (Linha, Endereco)
);
-- The key of a file of an earlier version stays the address: this index is the
-- one the machine table's writes name, in old and new files alike.
CREATE UNIQUE INDEX IF NOT EXISTS Geral_Linha_Endereco ON Geral (Linha, Endereco);

CREATE TABLE IF NOT EXISTS tbHorimetro (
    id        ${ID},
    Linha     TEXT NOT NULL DEFAULT '',
    Endereco  INTEGER,
    NomeServo TEXT,
    Contador  BIGINT,
    DATATX    TEXT,
    HORATX    TEXT,
    DataLin   TEXT,
    Hon       TEXT,
    Hoff      TEXT,
    HLinOn    TEXT,
    HLinOff   TEXT,
    ContHor   BIGINT
);
-- The analytics and the counter update look rows up by unit in table order.
CREATE INDEX IF NOT EXISTS tbHorimetro_Linha_Endereco ON tbHorimetro (Linha, Endereco, id);
-- The event table window pages through one line's rows in table order.
CREATE INDEX IF NOT EXISTS tbHorimetro_Linha ON tbHorimetro (Linha, id);
-- The date-range results read one unit's rows of a range: DataLin is stored day
-- first, so the index holds it as yyyyMMdd (NULL unless a real dd/MM/yyyy date).
CREATE INDEX IF NOT EXISTS tbHorimetro_Linha_Data ON tbHorimetro (Linha, Endereco, ${DATALIN_KEY});

-- Per unit, the logger bytes of its last download that are stored as rows,
-- until the unit confirms it dropped them; written in the transaction of those
-- rows. Gravados NULL: a record that cannot be read (the unit's rows decide).
CREATE TABLE IF NOT EXISTS tbColeta (
    Linha    TEXT NOT NULL DEFAULT '',
    Endereco INTEGER NOT NULL,
    Gravados ${BLOB}
);
CREATE UNIQUE INDEX IF NOT EXISTS tbColeta_Linha_Endereco ON tbColeta (Linha, Endereco);

-- Per unit, how far its clock stood from the PC's at its last collection that
-- could read it: seconds, the unit's time minus the PC's. Written with that
-- collection's rows, whose stamps are the PC's time: what is known of the unit
-- ends at its own time of the collection, the stamp moved by this offset.
CREATE TABLE IF NOT EXISTS tbRelogio (
    Linha     TEXT NOT NULL DEFAULT '',
    Endereco  INTEGER NOT NULL,
    Defasagem BIGINT NOT NULL,
    PRIMARY KEY (Linha, Endereco)
);

CREATE TABLE IF NOT EXISTS tbFalhas (
    id           ${ID},
    Linha        TEXT NOT NULL DEFAULT '',
    Endereco     INTEGER,
    NomeServo    TEXT,
    Data_Tx      ${DATETIME},
    Hora_Tx      ${DATETIME},
    Estado_Servo TEXT,
    Motivo_Falha TEXT
);
CREATE INDEX IF NOT EXISTS tbFalhas_Linha_Endereco ON tbFalhas (Linha, Endereco, id);

CREATE TABLE IF NOT EXISTS Manutencao (
    Linha     TEXT NOT NULL DEFAULT '',
    Endereco  INTEGER NOT NULL,
    NomeServo TEXT,
    TotOn     ${REAL},
    TotOff    ${REAL},
    TotLin    ${REAL},
    PrevOn    ${REAL},
    PrevOff   ${REAL},
    PrevLin   ${REAL},
    PRIMARY KEY (Linha, Endereco)
);
CREATE UNIQUE INDEX IF NOT EXISTS Manutencao_Linha_Endereco ON Manutencao (Linha, Endereco);

CREATE TABLE IF NOT EXISTS ManTempo (
    id         ${ID},
    Linha      TEXT NOT NULL DEFAULT '',
    Endereco   INTEGER,
    Manutencao TEXT,
    Periodo    ${REAL},
    TempoIni   ${REAL},
    TempoRes   ${REAL}
);
CREATE INDEX IF NOT EXISTS ManTempo_Linha_Endereco ON ManTempo (Linha, Endereco);

CREATE TABLE IF NOT EXISTS ManSinal (
    ID         ${ID},
    Linha      TEXT NOT NULL DEFAULT '',
    Endereco   INTEGER,
    NomeServo  TEXT,
    Manutencao TEXT,
    Periodo    ${REAL},
    TempoRes   ${REAL}
);

-- Per line and table of a single PC's file, the last row copied into this
-- database by `qm7305-cli db copy`: copying again brings only rows added since.
CREATE TABLE IF NOT EXISTS tbCopia (
    Linha    TEXT NOT NULL,
    Tabela   TEXT NOT NULL,
    UltimoId BIGINT NOT NULL,
    PRIMARY KEY (Linha, Tabela)
);

-- The machine states of every unit as spans of time, kept by the program after
-- each collection by the rules of its timeline (powered but not working is
-- "Parado"; what is not known yet has no row). Reporting tools read them with
-- plain SQL through the view vwEstadosMaquina:
--   linha (the line's name), unidade (the unit's address), maquina (its name),
--   estado ("Trabalhando", "Parado" or "Desligado"), inicio, fim (wall time of
--   the unit's clock; a state lasts from inicio up to, not including, fim; the
--   state now, from the live readings, has fim NULL).
CREATE TABLE IF NOT EXISTS tbEstados (
    Linha     TEXT NOT NULL DEFAULT '',
    Endereco  INTEGER NOT NULL,
    NomeServo TEXT,
    Estado    TEXT NOT NULL,
    Inicio    ${DATETIME} NOT NULL,
    Fim       ${DATETIME} NOT NULL
);
CREATE INDEX IF NOT EXISTS tbEstados_Linha_Endereco ON tbEstados (Linha, Endereco, Inicio);

-- What each unit is doing now, from the live readings between collections
-- (one row per line and unit, replaced at every reading).
CREATE TABLE IF NOT EXISTS tbAoVivo (
    Linha      TEXT NOT NULL DEFAULT '',
    Endereco   INTEGER NOT NULL,
    NomeServo  TEXT,
    Estado     TEXT NOT NULL,        -- "Trabalhando", "Parado", "Desligado", "Sem resposta" or "Sem dados"
    Desde      ${DATETIME} NOT NULL, -- first reading in that state: the unit's wall time (the PC's local time moved by the unit's last clock offset, tbRelogio.Defasagem; 0 when unknown), as events are
    Leitura    ${DATETIME} NOT NULL, -- the last reading, same clock
    LeituraUtc ${DATETIME} NOT NULL, -- the last reading in UTC by the PC's clock: how fresh the row is
    Pecas      BIGINT,               -- the piece counter at the last reading; NULL when it did not answer
    Trabalhado BIGINT,               -- the hour meter's worked, stopped and energized totals at the last reading, in seconds; NULL when not answered
    Parado     BIGINT,
    Energizado BIGINT,
    PRIMARY KEY (Linha, Endereco)
);

-- The production shifts of each line: what time was planned for production.
CREATE TABLE IF NOT EXISTS tbTurnos (
    Linha  TEXT NOT NULL DEFAULT '',
    Turno  TEXT NOT NULL,
    Inicio TEXT NOT NULL,            -- HH:mm, the unit's clock
    Fim    TEXT NOT NULL,            -- HH:mm; at or before Inicio: the next day
    Dias   TEXT NOT NULL,            -- the weekdays it starts on, digits 1 (Monday) to 7
    Pausas TEXT NOT NULL DEFAULT '', -- HH:mm-HH:mm, separated by commas
    PRIMARY KEY (Linha, Turno)
);
-- Days no shift of the line runs.
CREATE TABLE IF NOT EXISTS tbFolgas (
    Linha TEXT NOT NULL DEFAULT '',
    Data  TEXT NOT NULL, -- yyyy-MM-dd
    PRIMARY KEY (Linha, Data)
);
-- The ideal cycle time of a machine, seconds per piece; no row: not set.
CREATE TABLE IF NOT EXISTS tbCicloIdeal (
    Linha    TEXT NOT NULL DEFAULT '',
    Endereco INTEGER NOT NULL,
    Segundos ${REAL} NOT NULL,
    PRIMARY KEY (Linha, Endereco)
);
-- Rejected pieces an operator entered for a machine's shift, with who and when.
CREATE TABLE IF NOT EXISTS tbRefugos (
    Linha    TEXT NOT NULL DEFAULT '',
    Endereco INTEGER NOT NULL,
    Data     TEXT NOT NULL, -- yyyy-MM-dd, the day the shift starts
    Turno    TEXT NOT NULL,
    Refugos  BIGINT NOT NULL,
    Usuario  TEXT NOT NULL,
    Quando   ${DATETIME} NOT NULL, -- UTC
    PRIMARY KEY (Linha, Endereco, Data, Turno)
);
-- The reason given for a stop of a machine, the stop named by its start as
-- the kept states have it, with who gave it and when.
CREATE TABLE IF NOT EXISTS tbParadas (
    Linha    TEXT NOT NULL DEFAULT '',
    Endereco INTEGER NOT NULL,
    Inicio   ${DATETIME} NOT NULL, -- the unit's clock
    Fim      ${DATETIME} NOT NULL,
    Motivo   TEXT NOT NULL,
    Usuario  TEXT NOT NULL,
    Quando   ${DATETIME} NOT NULL, -- UTC
    PRIMARY KEY (Linha, Endereco, Inicio)
);
-- Plant-wide settings of the production figures: the stop reasons' list
-- ("Motivos", one a line) and the shortest stop that takes a reason
-- ("ParadaMinima", seconds).
CREATE TABLE IF NOT EXISTS tbAjustes (
    Chave TEXT NOT NULL PRIMARY KEY,
    Valor TEXT NOT NULL
);
-- The piece counter from the live readings, in blocks of consecutive readings
-- (the program's own compact form; times are seconds of the unit's clock).
CREATE TABLE IF NOT EXISTS tbPecas (
    Linha    TEXT NOT NULL DEFAULT '',
    Endereco INTEGER NOT NULL,
    Inicio   BIGINT NOT NULL,
    Fim      BIGINT NOT NULL,
    ContIni  BIGINT NOT NULL,
    Leituras ${BLOB},                -- NULL or empty: the block's first reading only
    PRIMARY KEY (Linha, Endereco, Inicio)
);

-- The view adds each unit's state now as a span still open (fim NULL) from
-- when the live readings first saw it; a unit not answering or not read
-- twice yet has no open span.
${CREATE_VIEW} vwEstadosMaquina AS
    SELECT Linha AS linha, Endereco AS unidade, NomeServo AS maquina, Estado AS estado, Inicio AS inicio, Fim AS fim
    FROM tbEstados
    UNION ALL
    SELECT Linha, Endereco, NomeServo, Estado, ${LIVE_SINCE}, CAST(NULL AS ${DATETIME})
    FROM tbAoVivo WHERE Estado IN ('Trabalhando', 'Parado', 'Desligado');
