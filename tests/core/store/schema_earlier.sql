-- The schema the program shipped before every row carried its line: the files
-- it made are opened by the upgrade tests.
-- The database of a fresh installation: the six tables of the program, and the
-- record of the units' stored logger bytes beside the events.
-- Keys id/ID are assigned by SQLite on insert.
CREATE TABLE IF NOT EXISTS Geral (
    Endereco  INTEGER PRIMARY KEY,
    NomeServo TEXT,
    ParcReset DATETIME
);

CREATE TABLE IF NOT EXISTS tbHorimetro (
    id        INTEGER PRIMARY KEY AUTOINCREMENT,
    Endereco  TEXT,
    NomeServo TEXT,
    Contador  INTEGER,
    DATATX    TEXT,
    HORATX    TEXT,
    DataLin   TEXT,
    Hon       TEXT,
    Hoff      TEXT,
    HLinOn    TEXT,
    HLinOff   TEXT,
    ContHor   INTEGER
);
-- The analytics and the counter update look rows up by unit in table order.
CREATE INDEX IF NOT EXISTS tbHorimetro_Endereco ON tbHorimetro (Endereco, id);
-- The date-range results read one unit's rows of a range: DataLin is stored day
-- first, so the index holds it as yyyyMMdd (NULL unless a real dd/MM/yyyy date).
CREATE INDEX IF NOT EXISTS tbHorimetro_Unidade_Data ON tbHorimetro (Endereco, (CASE WHEN length(DataLin) = 10 AND substr(DataLin, 3, 1) = '/' AND substr(DataLin, 6, 1) = '/' AND date(substr(DataLin, 7, 4) || '-' || substr(DataLin, 4, 2) || '-' || substr(DataLin, 1, 2)) = substr(DataLin, 7, 4) || '-' || substr(DataLin, 4, 2) || '-' || substr(DataLin, 1, 2) THEN substr(DataLin, 7, 4) || substr(DataLin, 4, 2) || substr(DataLin, 1, 2) END));

-- Per unit, the logger bytes of its last download that are stored as rows,
-- until the unit confirms it dropped them; written in the transaction of those
-- rows. Gravados NULL: a record that cannot be read (the unit's rows decide).
-- The unique index, not a key column, so that a line name can join the key.
CREATE TABLE IF NOT EXISTS tbColeta (
    Endereco INTEGER NOT NULL,
    Gravados BLOB
);
CREATE UNIQUE INDEX IF NOT EXISTS tbColeta_Endereco ON tbColeta (Endereco);

CREATE TABLE IF NOT EXISTS tbFalhas (
    id           INTEGER PRIMARY KEY AUTOINCREMENT,
    Endereco     INTEGER,
    NomeServo    TEXT,
    Data_Tx      DATETIME,
    Hora_Tx      DATETIME,
    Estado_Servo TEXT,
    Motivo_Falha TEXT
);

CREATE TABLE IF NOT EXISTS Manutencao (
    Endereco  INTEGER PRIMARY KEY,
    NomeServo TEXT,
    TotOn     REAL,
    TotOff    REAL,
    TotLin    REAL,
    PrevOn    REAL,
    PrevOff   REAL,
    PrevLin   REAL
);

CREATE TABLE IF NOT EXISTS ManTempo (
    id         INTEGER PRIMARY KEY AUTOINCREMENT,
    Endereco   INTEGER,
    Manutencao TEXT,
    Periodo    REAL,
    TempoIni   REAL,
    TempoRes   REAL
);
CREATE INDEX IF NOT EXISTS ManTempo_Endereco ON ManTempo (Endereco);

CREATE TABLE IF NOT EXISTS ManSinal (
    ID         INTEGER PRIMARY KEY AUTOINCREMENT,
    Endereco   TEXT,
    NomeServo  TEXT,
    Manutencao TEXT,
    Periodo    REAL,
    TempoRes   REAL
);
