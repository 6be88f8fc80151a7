// qx284 flash: the firmware load of GRAVA FIRMWARE, on every port given at the same time.
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QThread>

#include <memory>

#include "cli/console.h"
#include "cli/load.h"
#include "cli/loaddisplay.h"
#include "cli/loglines.h"
#include "cli/radiocommand.h"
#include "cli/record.h"
#include "cli/stop.h"
#include "cli/watchcommand.h"
#include "cli/watchjobs.h"
#include "firmware/checkpass.h"
#include "firmware/transfer.h"

namespace cli {

namespace {

// The parsed flash arguments. ports can hold several names, and Load starts one load for each
// name.
struct FlashOptions {
    QStringList ports;
    // Empty when --id is not given. Every LoadOrder then carries no ID.
    std::optional<int> id;
    // This default is overwritten by the timeout that ReadRadioOptions returns.
    std::chrono::milliseconds timeout = firmware::DefaultAckTimeout;
    QString path;
    bool json = false;
    bool verbose = false;
    // earlyEnd is true unless --no-fast is given.
    bool earlyEnd = true; // --no-fast: every acknowledgement waits for the gap, as the window's
};

// On nullopt, *status holds the exit code. ReadRadioOptions sets it, or the usage code from
// CheckWatchOptions does.
std::optional<FlashOptions> ReadFlashOptions(const Invocation& invocation, int* status)
{
    // These are the fields known so far: the file operand and an empty radios list. They have the
    // same shape as the refusal JSON in Flash, and both checks receive them.
    const QJsonObject known { { QStringLiteral("file"), invocation.arguments.operands.value(0) },
        { QStringLiteral("radios"), QJsonArray() } };
    std::optional<RadioOptions> radio
        = ReadRadioOptions(invocation, firmware::DefaultAckTimeout, status, &known);
    if (!radio)
        return std::nullopt;
    // The watch options are checked only after the radio options have been read.
    if (const std::optional<int> usage = CheckWatchOptions(invocation, known)) {
        *status = *usage;
        return std::nullopt;
    }
    // Every -p value becomes a port, but only the first operand is taken as the file path.
    return FlashOptions { invocation.arguments.Values(QStringLiteral("port")), radio->id,
        radio->timeout, invocation.arguments.operands.value(0), radio->json,
        invocation.arguments.Has(QStringLiteral("verbose")),
        !invocation.arguments.Has(QStringLiteral("no-fast")) };
}

// The file read once and checked, for every port: its section lines with -v, its flash sum
// always. The bytes checked are the ones every load sends.
struct CheckedFile {
    QByteArray bytes;
    quint32 total = 1;
    quint16 flashSum = 0;
};

// The file is read and checked once. With -v, every non-blank log line goes to stderr, prefixed
// with the path. Without -v, only the flash sum line is printed, and only when the file is
// accepted. On refusal, *refusal gets the check's text and no file is returned.
std::optional<CheckedFile> CheckFile(
    const Invocation& invocation, const FlashOptions& options, QString* refusal)
{
    const auto show = [&](const QString& line) {
        invocation.console.Err(QStringLiteral("%1: %2\n").arg(options.path, line));
    };
    LogLines log([&](const QString& line) {
        if (options.verbose && !line.trimmed().isEmpty())
            show(line);
    });
    CheckedFile file;
    const firmware::CheckResult check
        = firmware::CheckFirmwareFile(options.path, log, file.total, {}, &file.bytes);
    log.Finish();
    // Without -v, this sum is the only line printed about the file.
    if (check.Accepted() && !options.verbose)
        show(firmware::FlashSumText(check.flashSum));
    if (!check.Accepted()) {
        *refusal = check.refusalText;
        return std::nullopt;
    }
    // flashSum is copied only after acceptance. The check has already filled bytes, and those
    // bytes are what every load sends.
    file.flashSum = check.flashSum;
    return file;
}

// With --record: why a radio is left alone, "" to load it. The record is read as it stands,
// another bench may have written to it.
QString SkipText(const QString& record, const RecordEntry& work, const QString& port,
    const radio::ParameterReading& reading)
{
    // The ledger decides from the port, the reading and its serial text. Any decision other than
    // Go returns its message as the reason to skip. An empty string means load.
    RecordLedger ledger(work, record, false, {});
    const WatchDecision decision
        = ledger.Decide(port, { reading, radio::SerialText(reading.serial) });
    return decision.what == WatchDecision::What::Go ? QString() : decision.message;
}

// A radio's record line, written as its load ends.
QString Record(const QString& record, const RecordEntry& work, const LoadResult& result)
{
    // Unlike the ledger in SkipText, this one is given UsbSerialNow. The port is resolved to its
    // device at the moment the load ends.
    RecordLedger ledger(work, record, false, &UsbSerialNow);
    QString problem;
    const QString device = ResolvePortNow(result.port, &problem);
    // Load treats a non-empty return as a record line that could not be written.
    return ledger.Ended(result.port, device, LoadEnd(result));
}

// Each load in a thread of its own, until every one has ended.
QList<LoadResult> Load(const Invocation& invocation, const FlashOptions& options,
    const CheckedFile& file, const QString& record, const RecordEntry& work)
{
    // LoadProgress and LoadResult travel in queued signals from the worker threads to this one, so
    // Qt needs them registered as metatypes.
    qRegisterMetaType<LoadProgress>();
    qRegisterMetaType<LoadResult>();
    LoadDisplay display(invocation.console, options.ports);
    // There is one slot per port. Each Finished handler writes only its own index i.
    QList<LoadResult> results(options.ports.size());
    // Each port's worker, and the thread it runs in; the threads end before their workers go.
    std::vector<std::unique_ptr<LoadWorker>> workers;
    std::vector<std::unique_ptr<QThread>> threads;
    // Counts the loads that have not ended. Both a Finished signal and a refused thread decrement
    // it, and the loop quits at zero.
    int running = int(options.ports.size());
    // Runs the queued worker signals in this thread while the function waits for the loads.
    QEventLoop loop;
    for (int i = 0; i < options.ports.size(); ++i) {
        LoadOrder order;
        order.port = options.ports[i];
        order.id = options.id;
        order.firmware = file.bytes;
        order.firmwareTotal = file.total;
        order.ackTimeout = options.timeout;
        order.verbose = options.verbose;
        order.earlyEnd = options.earlyEnd;
        // With --record, each load reads the radio first. Unless --again is given, the skip
        // callback asks the record about that reading, and a non-empty answer leaves the radio
        // alone.
        if (!record.isEmpty()) {
            order.readFirst = true;
            if (!invocation.arguments.Has(QStringLiteral("again")))
                order.skip
                    = [record, work, port = order.port](const radio::ParameterReading& reading) {
                          return SkipText(record, work, port, reading);
                      };
        }
        // workers, threads and results are filled in the same order, so index i names the same
        // port in all three.
        workers.push_back(std::make_unique<LoadWorker>(order));
        threads.push_back(std::make_unique<QThread>());
        LoadWorker* worker = workers.back().get();
        QThread* thread = threads.back().get();
        // The worker's slots now run in its own thread. Run starts only on QThread::started, so
        // nothing is sent before start() below.
        worker->moveToThread(thread);
        QObject::connect(thread, &QThread::started, worker, &LoadWorker::Run);
        // display is the context object, so these lambdas run in this thread even though the
        // worker emits from its own.
        QObject::connect(worker, &LoadWorker::Progressed, &display,
            [&display, i](const LoadProgress& progress) { display.Update(i, progress); });
        QObject::connect(
            worker, &LoadWorker::Logged, &display, [&display, &options, i](const QString& line) {
                display.Line(QStringLiteral("%1: %2").arg(options.ports[i], line));
            });
        QObject::connect(
            worker, &LoadWorker::Finished, &loop, [&, i, thread](const LoadResult& result) {
                results[i] = result;
                if (!record.isEmpty()) {
                    const QString problem = Record(record, work, result);
                    if (!problem.isEmpty()) {
                        results[i].message
                            += QStringLiteral(" (registro não gravado: %1)").arg(problem);
                        display.Line(QStringLiteral("%1: registro não gravado: %2")
                                         .arg(result.port, problem));
                    }
                }
                display.Done(i, result);
                // Ends that thread's event loop; the wait() at the end then returns.
                thread->quit();
                if (--running == 0)
                    loop.quit();
            });
    }
    bool cancelling = false;
    // std::exchange makes cancel act once, so a second Ctrl-C adds nothing. Every worker is asked
    // to cancel, including any whose thread never started.
    const auto cancel = [&] {
        if (std::exchange(cancelling, true))
            return;
        display.Line(QStringLiteral("Cancelando: nada mais é enviado aos rádios"));
        for (const auto& worker : workers)
            worker->RequestCancel();
    };
    // Stop is delivered through the loop, so it takes effect while loop.exec() runs.
    QObject::connect(&invocation.stop, &StopRequests::Stop, &loop, cancel);
    // A Ctrl-C during the check pass is seen before any load starts.
    QCoreApplication::processEvents();
    // processEvents delivers a Stop signal already queued, and Requested() catches a request
    // already recorded. Either way, the workers are cancelled before any thread starts.
    if (invocation.stop.Requested())
        cancel();
    // A thread the system refuses (no memory or no more threads for this user) fails its port
    // alone; the others go on.
    for (int i = 0; i < int(threads.size()); ++i) {
        QThread* thread = threads[size_t(i)].get();
        thread->start();
        // A thread that is neither running nor finished right after start() never started. Its
        // worker will never emit Finished, so its result is filled in here.
        if (thread->isRunning() || thread->isFinished())
            continue;
        LoadResult& result = results[i];
        result.port = options.ports[i];
        result.message = QStringLiteral("não foi possível iniciar a carga: o sistema recusou uma "
                                        "nova thread");
        display.Done(i, result);
        // If every start fails, running reaches 0 here.
        --running;
    }
    // With nothing running, no Finished would ever quit the loop, so exec() is skipped.
    if (running > 0)
        loop.exec();
    display.Finish();
    // wait() returns once each thread's loop has quit. It returns at once for a thread that never
    // started.
    for (const auto& thread : threads)
        thread->wait();
    return results;
}

int Flash(const Invocation& invocation)
{
    // Only a failure in ReadFlashOptions changes this status.
    int status = ExitOk;
    const std::optional<FlashOptions> options = ReadFlashOptions(invocation, &status);
    if (!options)
        return status;
    QString refusal;
    const std::optional<CheckedFile> file = CheckFile(invocation, *options, &refusal);
    // A refused file still gives, with --json, a document holding the path, the error and an empty
    // radios list. The exit code is ExitUsage.
    if (!file) {
        Failure(invocation, QStringLiteral("%1: arquivo recusado: %2").arg(options->path, refusal));
        if (options->json)
            invocation.console.Out(JsonText(
                { { QStringLiteral("file"), options->path }, { QStringLiteral("error"), refusal },
                    { QStringLiteral("radios"), QJsonArray() } }));
        return ExitUsage;
    }
    // The part of the record line shared by every radio. The SHA-256 is taken over the checked
    // bytes that are sent, not over the file as it stands on disk later.
    RecordEntry work;
    work.command = QStringLiteral("flash");
    work.file = options->path;
    work.fileSha256 = Sha256Hex(file->bytes);
    work.flashSum = file->flashSum;
    // With --watch, each job gets its own copy of this portless order from the factory. verbose
    // and ports are not set in it.
    if (invocation.arguments.Has(QStringLiteral("watch"))) {
        LoadOrder order;
        order.id = options->id;
        order.firmware = file->bytes;
        order.firmwareTotal = file->total;
        order.ackTimeout = options->timeout;
        order.earlyEnd = options->earlyEnd;
        return RunWatch(invocation,
            { work, [order] { return std::make_unique<FlashWatchJob>(order); }, options->id, {} });
    }
    // Load treats an empty record path as no record.
    const QList<LoadResult> results = Load(
        invocation, *options, *file, invocation.arguments.Value(QStringLiteral("record")), work);
    const QString summary = SummaryTable(results);
    QJsonArray radios;
    for (const LoadResult& result : results)
        radios.append(LoadJson(result));
    // With --json, the table goes to stderr, so stdout carries only the JSON.
    if (options->json) {
        invocation.console.Err(summary);
        invocation.console.Out(JsonText(
            { { QStringLiteral("file"), options->path }, { QStringLiteral("radios"), radios } }));
    } else {
        invocation.console.Out(summary);
    }
    // One exit status is derived from every port's result.
    return LoadExitStatus(results);
}

const bool registered = Register({ QStringLiteral("flash"), 60,
    QStringLiteral("grava firmware nos rádios de uma ou mais portas ao mesmo tempo"),
    QStringLiteral("-p PORTA [-p PORTA ...] [OPÇÕES] ARQUIVO.RAD"),
    QStringLiteral(
        "Grava o arquivo como o GRAVA FIRMWARE da janela, em todas as portas ao mesmo tempo: o "
        "arquivo é lido e conferido uma vez (até 64 MiB), e todas as cargas enviam o que foi "
        "conferido, mesmo que o arquivo mude no disco durante elas. Em cada rádio vêm a "
        "conferência da identidade e da "
        "compatibilidade, o apagamento, os registros com suas confirmações, esperas e "
        "repetições, e o fim da carga. Depois da carga, o rádio é lido de novo (as tentativas e a "
        "espera da "
        "conferência da identidade) até responder: a carga só está ok quando o mesmo rádio "
        "responde, e a tabela diz o firmware de antes e o de depois; um rádio que não volta a "
        "responder, ou outro que responde no lugar dele, falha e não deve ser instalado. Sem --id, "
        "o ID de cada rádio é lido antes, com uma "
        "leitura de parâmetros endereçada ao rádio 0. Cada confirmação de registro é aceita "
        "assim que seu tamanho e seu CRC a completam, sem esperar a pausa de 40 ms da janela "
        "(a carga leva cerca de metade do tempo); se o rádio não responder ao registro enviado "
        "logo em seguida, o resto da carga espera a pausa, e a saída diz isso uma vez. O "
        "progresso vai para a saída de erro; no fim, uma tabela diz o resultado de cada rádio. "
        "Ctrl-C cancela todas as cargas como o CANCELA (um rádio que ainda não passou da "
        "conferência da identidade não é apagado) e diz em que estado ficou cada rádio. Com "
        "--watch, as portas são vigiadas até Ctrl-C: cada uma pergunta a cada segundo pelo rádio "
        "ligado a ela (a leitura de parâmetros ao rádio 0), grava uma vez cada rádio que "
        "responde, e espera que ele saia (três leituras sem resposta) antes de atender o "
        "próximo; uma linha diz o fim de cada rádio, e um resumo por porta fecha a execução. "
        "Com --record, cada rádio deixa uma linha no registro, e um rádio que o registro mostra "
        "carregado com este arquivo é pulado."),
    { PortOption(true),
        IdOption(QStringLiteral("ID dos rádios (padrão: o de cada rádio, lido antes da carga)")),
        TimeoutOption(QStringLiteral("espera por cada resposta do rádio, em segundos: 1, 1,5, "
                                     "2, 3, 5 ou 7 (padrão 7)")),
        VerboseOption(QStringLiteral("mostra o log da janela de cada carga e as seções do "
                                     "arquivo")),
        OptionSpec { QStringLiteral("no-fast"), {}, {},
            QStringLiteral("espera a pausa de 40 ms após cada confirmação, como a janela") },
        WatchOption(), AllPortsOption(), BellOption(), RecordOption(), AgainOption(),
        JsonOption() },
    QStringLiteral("arquivo de firmware (ARQUIVO.RAD)"),
    { QStringLiteral("qx284 flash -p ttyUSB0 -p ttyUSB1 -p ttyUSB2 FIRMWARE.RAD"),
        QStringLiteral("qx284 flash -p COM3 --id 7 --timeout 2 FIRMWARE.RAD --json"),
        QStringLiteral("qx284 flash --watch --all-ports --record bancada.jsonl FIRMWARE.RAD") },
    &Flash });

} // namespace

} // namespace cli
