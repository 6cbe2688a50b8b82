/*
 * Saves a simulated network's units to a versioned JSON file and loads them back, and keeps that
 * file current while a program runs. unitObject turns each unit into a JSON object, and readUnit
 * reads it back through Reader, which records the first missing or out-of-range field.
 * saveSimState writes all units and the network's wall time through QSaveFile. loadSimState checks
 * format and version, reads every unit into a separate network, and only then replaces the
 * target's units. SimStateKeeper resumes from the file and catches units up on the time since the
 * save; it saves after each handled write frame and in its destructor, with saves serialized by a
 * mutex.
 */
#include "sim/sim_state.h"

#include "core/device/registers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>

namespace qm::sim {

namespace {

// Marker stored in the file's format field; loadSimState refuses any document whose format differs
// from it.
const QString kFormat = QStringLiteral("qm7305-simulador");

// File problems in the operator's words.
QString fileProblem(QFileDevice::FileError e, const QString &path)
{
    // Each listed QFileDevice error gets its own message with the path; any other code is shown as
    // its number followed by the path.
    switch (e) {
    case QFileDevice::PermissionsError:
        return QStringLiteral("permissao negada em ") + path;
    case QFileDevice::OpenError:
        return QStringLiteral("nao foi possivel abrir ") + path;
    case QFileDevice::WriteError:
        return QStringLiteral("falha ao escrever em ") + path;
    case QFileDevice::ReadError:
        return QStringLiteral("falha ao ler ") + path;
    case QFileDevice::ResourceError:
        return QStringLiteral("sem espaco ou recursos para ") + path;
    case QFileDevice::RenameError:
        return QStringLiteral("nao foi possivel renomear para ") + path;
    default:
        return QStringLiteral("erro %1 em %2").arg(int(e)).arg(path);
    }
}

QJsonValue timeValue(const QDateTime &t)
{
    // Times are stored as milliseconds since the epoch in a JSON double, which holds such integers
    // exactly; an invalid time becomes null, and Reader::time reads null back as no time.
    return t.isValid() ? QJsonValue(double(t.toMSecsSinceEpoch())) : QJsonValue();
}

QJsonValue timeValue(const std::optional<QDateTime> &t)
{
    // An empty optional is also written as null, so on loading it cannot be told apart from an
    // invalid time.
    return t ? timeValue(*t) : QJsonValue();
}

QJsonObject unitObject(const SimUnit &u)
{
    // Only nonzero registers below reg::LoggerData are stored, keyed by their index as text; the
    // logger window above them is saved as the logger bytes instead, so a unit that never wrote a
    // register stores an empty object.
    QJsonObject registers;
    for (int i = 0; i < reg::LoggerData; ++i)
        if (u.reg(i) != 0)
            registers.insert(QString::number(i), u.reg(i));
    // Totals, the time they are counted up to and the machine's powered/working state are taken
    // together, so that setHourMeterRun can restore them as one.
    const SimUnit::HourMeterRun h = u.hourMeterRun();
    // The logger is stored as Base64 text. Counts and seconds are stored as doubles, which
    // Reader::number accepts back only as whole numbers within its limits.
    return QJsonObject{
        {QStringLiteral("address"), u.address()},
        {QStringLiteral("line"), QJsonObject{{QStringLiteral("baudRate"), u.line.baudRate},
                                             {QStringLiteral("parity"), int(u.line.parity)},
                                             {QStringLiteral("stopBits"), u.line.stopBits},
                                             {QStringLiteral("dataBits"), u.line.dataBits}}},
        {QStringLiteral("clockOffsetS"), double(u.clockOffsetSecs())},
        {QStringLiteral("logger"), QString::fromLatin1(u.logger.toBase64())},
        {QStringLiteral("registers"), registers},
        {QStringLiteral("hourMeter"), QJsonObject{{QStringLiteral("workedS"), double(h.totals.workedS)},
                                                  {QStringLiteral("stoppedS"), double(h.totals.stoppedS)},
                                                  {QStringLiteral("energizedS"), double(h.totals.energizedS)},
                                                  {QStringLiteral("onCount"), double(h.totals.onCount)},
                                                  {QStringLiteral("energizedCount"), double(h.totals.energizedCount)},
                                                  {QStringLiteral("offCount"), double(h.totals.offCount)},
                                                  {QStringLiteral("upTo"), timeValue(h.upTo)},
                                                  {QStringLiteral("powered"), h.machine.powered},
                                                  {QStringLiteral("working"), h.machine.working},
                                                  {QStringLiteral("running"), u.hourMeterRunning},
                                                  {QStringLiteral("days"), u.hourMeterDays}}},
        {QStringLiteral("activity"), QJsonObject{{QStringLiteral("at"), timeValue(u.activityAt)},
                                                 {QStringLiteral("powered"), u.activity.powered},
                                                 {QStringLiteral("working"), u.activity.working}}},
        {QStringLiteral("hourMeterQuietSince"), timeValue(u.hourMeterQuietSince)},
        {QStringLiteral("counterQuietSince"), timeValue(u.counterQuietSince)},
        {QStringLiteral("forcedFaultState"), u.forcedFaultState ? QJsonValue(int(*u.forcedFaultState)) : QJsonValue()},
    };
}

// Reads the fields of a unit object, remembering the first one missing or out of range.
class Reader {
public:
    // problem must outlive the reader. A string that is already nonempty makes ok() false from the
    // start and keeps its message.
    explicit Reader(QString *problem) : problem_(problem) {}

    // Accepts only a JSON number within [lo, hi] with no fraction. Otherwise it records the key
    // and returns lo, so reading goes on with an in-range value. For example, address 0 or 12.5
    // records "address" and yields 1.
    double number(const QJsonObject &o, const char *key, double lo, double hi)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        // Thanks to short-circuiting, the int64_t cast that tests for a fraction only ever sees
        // values already inside the limits.
        if (!v.isDouble() || v.toDouble() < lo || v.toDouble() > hi || v.toDouble() != double(int64_t(v.toDouble()))) {
            fail(key);
            return lo;
        }
        return v.toDouble();
    }
    // A missing or non-boolean value records the key and yields false.
    bool flag(const QJsonObject &o, const char *key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isBool())
            fail(key);
        return v.toBool();
    }
    // A missing or non-object value records the key and yields an empty object. Its fields then
    // fail too, but only the first problem is kept.
    QJsonObject object(const QJsonObject &o, const char *key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isObject())
            fail(key);
        return v.toObject();
    }
    // A time or null; `like` gives the time zone.
    std::optional<QDateTime> time(const QJsonObject &o, const char *key, const QDateTime &like)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isNull())
            return std::nullopt;
        const double ms = number(o, key, -1e15, 1e15);
        QDateTime t = like;
        t.setMSecsSinceEpoch(int64_t(ms));
        return t;
    }
    // Keeps only the first problem; later failures never overwrite it.
    void fail(const char *key)
    {
        if (problem_->isEmpty())
            *problem_ = QStringLiteral("campo \"%1\" ausente ou invalido").arg(QLatin1String(key));
    }
    bool ok() const { return problem_->isEmpty(); }

private:
    QString *problem_;
};

// Fills u field by field and keeps going past failures with fallback values, so the caller must
// discard u when this returns false. problem must be empty on entry, since any text already in it
// makes the result false.
bool readUnit(const QJsonObject &o, SimUnit &u, const QDateTime &like, QString *problem)
{
    Reader r(problem);
    // Same address range that SimUnit::answer accepts in its address frame.
    u.setAddress(uint8_t(r.number(o, "address", 1, 247)));
    const QJsonObject line = r.object(o, "line");
    u.line.baudRate = int(r.number(line, "baudRate", 1, 10000000));
    u.line.parity = Parity(int(r.number(line, "parity", 0, 2)));
    u.line.stopBits = int(r.number(line, "stopBits", 1, 2));
    u.line.dataBits = int(r.number(line, "dataBits", 5, 8));
    u.setClockOffsetSecs(int64_t(r.number(o, "clockOffsetS", -1e12, 1e12)));
    // Bad Base64 fails the decoding result. A non-string value becomes an empty string that
    // decodes cleanly, which is why isString is checked on its own. A logger longer than
    // reg::LoggerCapacity is also refused.
    const QJsonValue logger = o.value(QLatin1String("logger"));
    const auto bytes =
        QByteArray::fromBase64Encoding(logger.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!logger.isString() || !bytes || bytes.decoded.size() > reg::LoggerCapacity)
        r.fail("logger");
    u.logger = bytes.decoded;
    const QJsonObject registers = r.object(o, "registers");
    // Keys must be decimal indices below reg::LoggerData, as unitObject writes them. Each value
    // goes through number, so a fraction or a value above 0xFFFF is caught as well.
    for (auto it = registers.begin(); it != registers.end(); ++it) {
        bool isIndex = false;
        const int index = it.key().toInt(&isIndex);
        if (!isIndex || index < 0 || index >= reg::LoggerData)
            r.fail("registers");
        else
            u.setReg(index, uint16_t(r.number(registers, it.key().toLatin1().constData(), 0, 0xFFFF)));
    }
    const QJsonObject h = r.object(o, "hourMeter");
    // run starts default-constructed and is applied whole with setHourMeterRun, which also
    // restores the powered and working state.
    SimUnit::HourMeterRun run;
    run.totals.workedS = int64_t(r.number(h, "workedS", 0, 1e12));
    run.totals.stoppedS = int64_t(r.number(h, "stoppedS", 0, 1e12));
    run.totals.energizedS = int64_t(r.number(h, "energizedS", 0, 1e12));
    run.totals.onCount = uint32_t(r.number(h, "onCount", 0, 0xFFFFFFFFu));
    run.totals.energizedCount = uint32_t(r.number(h, "energizedCount", 0, 0xFFFFFFFFu));
    run.totals.offCount = uint32_t(r.number(h, "offCount", 0, 0xFFFFFFFFu));
    // A null upTo becomes an invalid time. SimUnit::advanceHourMeter then restarts counting from
    // midnight hourMeterDays days back.
    run.upTo = r.time(h, "upTo", like).value_or(QDateTime());
    run.machine = {r.flag(h, "powered"), r.flag(h, "working")};
    u.setHourMeterRun(run);
    u.hourMeterRunning = r.flag(h, "running");
    u.hourMeterDays = int(r.number(h, "days", 0, 100000));
    const QJsonObject activity = r.object(o, "activity");
    u.activityAt = r.time(activity, "at", like).value_or(QDateTime());
    u.activity = {r.flag(activity, "powered"), r.flag(activity, "working")};
    // Null keeps these empty, meaning the input has not gone quiet.
    u.hourMeterQuietSince = r.time(o, "hourMeterQuietSince", like);
    u.counterQuietSince = r.time(o, "counterQuietSince", like);
    const QJsonValue forced = o.value(QLatin1String("forcedFaultState"));
    // Cleared first, so that a null value leaves no forced fault state on u.
    u.forcedFaultState.reset();
    if (!forced.isNull())
        u.forcedFaultState = uint16_t(r.number(o, "forcedFaultState", 0, 0xFFFF));
    return r.ok();
}

} // namespace

// Units are written in the network's order, which resume relies on when it keeps the first ones.
// error may be null.
bool saveSimState(const SimNetwork &net, const QString &path, QString *error)
{
    QJsonArray units;
    for (const auto &u : net.units())
        units.append(unitObject(*u));
    const QJsonObject root{{QStringLiteral("format"), kFormat},
                           {QStringLiteral("version"), kSimStateVersion},
                           {QStringLiteral("savedAt"), timeValue(net.wallClock())},
                           {QStringLiteral("units"), units}};
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // Written to a temporary file and renamed, so a failure never leaves half a state.
    QSaveFile f(path);
    // A short write also counts as failure, and f.error() then names the step that failed.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = fileProblem(f.error(), path);
        return false;
    }
    return true;
}

// Missing is returned only when the file does not exist, and error is left untouched. Every other
// failure returns Unreadable, with a message in error if one is given. savedAt is written only on
// Loaded.
SimStateLoad loadSimState(SimNetwork &net, const QString &path, QDateTime *savedAt, QString *error)
{
    QFile f(path);
    if (!f.exists())
        return SimStateLoad::Missing;
    auto unreadable = [&](const QString &why) {
        if (error)
            *error = why;
        return SimStateLoad::Unreadable;
    };
    if (!f.open(QIODevice::ReadOnly))
        return unreadable(fileProblem(f.error(), path));
    const QByteArray bytes = f.readAll();
    // readAll signals failure only through the device error, so the error is checked after
    // reading.
    if (f.error() != QFileDevice::NoError)
        return unreadable(fileProblem(f.error(), path));
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject())
        return unreadable(QStringLiteral("nao e um documento JSON valido (posicao %1)").arg(parse.offset));
    const QJsonObject root = doc.object();
    // Format and version are checked before any field, so a foreign or newer file gets a specific
    // message rather than a field error.
    if (root.value(QLatin1String("format")).toString() != kFormat)
        return unreadable(QStringLiteral("nao e um estado do simulador"));
    // toInt(-1) turns a missing or non-integer version into -1, which never equals
    // kSimStateVersion.
    if (root.value(QLatin1String("version")).toInt(-1) != kSimStateVersion)
        return unreadable(
            QStringLiteral("versao %1 desconhecida").arg(root.value(QLatin1String("version")).toVariant().toString()));
    QString problem;
    Reader r(&problem);
    // like gives every loaded time the time spec of the network's clock.
    const QDateTime like = net.wallClock();
    const std::optional<QDateTime> saved = r.time(root, "savedAt", like);
    // null passes time() as no time, but a saved state must have one.
    if (!saved)
        r.fail("savedAt");
    if (!root.value(QLatin1String("units")).isArray())
        r.fail("units");
    if (!r.ok())
        return unreadable(problem);
    const QJsonArray units = root.value(QLatin1String("units")).toArray();
    // Read whole into units of its own first: a bad unit leaves the network untouched.
    SimNetwork loaded;
    // Each unit is added with address 1 and then read, which sets its real address. A failure is
    // reported with the unit counted from 1; for example, a bad third entry gives "unidade 3:
    // ...".
    for (qsizetype i = 0; i < units.size(); ++i) {
        SimUnit &u = loaded.addUnit(1);
        // problem is shared across units, so the first failure ends the load. A non-object entry
        // leaves problem empty and gets its own message instead.
        if (!units[i].isObject() || !readUnit(units[i].toObject(), u, like, &problem))
            return unreadable(QStringLiteral("unidade %1: %2")
                                  .arg(i + 1)
                                  .arg(problem.isEmpty() ? QStringLiteral("nao e um objeto") : problem));
    }
    // The target is changed only at this point: its units are removed, and each loaded unit is
    // copied, in file order, onto a unit added at its address.
    net.removeUnits();
    for (const auto &u : loaded.units())
        net.addUnit(u->address()) = *u;
    if (savedAt)
        *savedAt = *saved;
    return SimStateLoad::Loaded;
}

// report writes to standard error until replaced. With an empty path no hook is installed, and
// save always returns false.
SimStateKeeper::SimStateKeeper(SimNetwork &net, QString path)
    : report([](const QString &text) { QTextStream(stderr) << text << Qt::endl; }), net_(net), path_(std::move(path))
{
    if (path_.isEmpty())
        return;
    // onHandled is replaced, not chained. Byte 1 of a Modbus RTU frame is the function code, and
    // 0x10 (write multiple registers) carries the commands, clock, address and line configuration
    // writes. The lambda captures this, so the destructor clears it.
    net_.onHandled = [this](const QByteArray &frame) {
        // Writes change the units (an acknowledgement empties a logger): kept at
        // once, so a program that is killed does not hand the same events out again.
        if (frame.size() > 1 && uint8_t(frame[1]) == 0x10)
            save();
    };
}

SimStateKeeper::~SimStateKeeper()
{
    if (path_.isEmpty())
        return;
    // The hook is cleared first because it captures this; one last save then records the state at
    // exit.
    net_.onHandled = nullptr;
    save();
}

bool SimStateKeeper::resume()
{
    // Read before loading, since loading replaces the network's units with however many the file
    // holds.
    const size_t wanted = net_.units().size();
    if (path_.isEmpty()) {
        net_.prepareDemo();
        return false;
    }
    QDateTime savedAt;
    QString problem;
    switch (loadSimState(net_, path_, &savedAt, &problem)) {
    case SimStateLoad::Missing:
        net_.prepareDemo();
        return false;
    case SimStateLoad::Unreadable: {
        // Any older .bad file is removed first, because QFile::rename does not overwrite an
        // existing file.
        const QString aside = path_ + QStringLiteral(".bad");
        QFile::remove(aside);
        QFile f(path_);
        if (f.rename(aside)) {
            report(QStringLiteral("Estado do simulador ilegivel (%1). Guardado como %2; as unidades simuladas "
                                  "recomecam do inicio.")
                       .arg(problem, aside));
        } else {
            report(QStringLiteral("Estado do simulador ilegivel (%1) e nao foi possivel guarda-lo como %2 (%3); o "
                                  "estado desta execucao nao sera gravado.")
                       .arg(problem, aside, fileProblem(f.error(), aside)));
            // When the file cannot be moved aside, the path is cleared, so save returns false
            // without writing and the unreadable file stays as it is.
            net_.onHandled = nullptr;
            path_.clear();
        }
        net_.prepareDemo();
        return false;
    }
    case SimStateLoad::Loaded:
        break;
    }
    const QDateTime now = net_.wallClock();
    // Each unit is given the activity of the wall time between the save and now, in its logger,
    // hour meter, piece counter and quiet times.
    for (const auto &u : net_.units())
        u->catchUp(savedAt, now);
    // As many units as asked for: the saved ones first.
    net_.removeUnits(wanted);
    // Missing units are added at the lowest free addresses from 1 up, and the loop stops after
    // 247. For example, with wanted 3 and units kept at 1 and 5, a demo unit is added at 2.
    for (uint8_t a = 1; net_.units().size() < wanted && a <= 247; ++a)
        if (!net_.unit(a))
            net_.prepareDemoUnit(net_.addUnit(a));
    return true;
}

bool SimStateKeeper::save()
{
    if (path_.isEmpty())
        return false;
    // The hook and any other caller may save; the lock keeps their writes and failing_ from
    // overlapping.
    std::lock_guard lock(mutex_);
    QString error;
    if (!saveSimState(net_, path_, &error)) {
        // Only the first of a run of failures is reported; a later success rearms the report.
        if (!failing_)
            report(QStringLiteral("Nao foi possivel gravar o estado do simulador: ") + error);
        failing_ = true;
        return false;
    }
    failing_ = false;
    return true;
}

} // namespace qm::sim
