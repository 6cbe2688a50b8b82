-- The database of a fresh installation: the six tables of the program.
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
