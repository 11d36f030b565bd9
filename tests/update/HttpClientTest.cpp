#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "SmallDisk.h"
#include "TestSupport.h"
#include "platform/FileAttributes.h"
#include "update/HttpClient.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::waitUntil;
namespace dos = platform::DosAttribute;

QByteArray Pattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = char(i % 251);
    }
    return bytes;
}

// The loopback server of tests/update, one for the whole suite.
class LoopbackServer {
public:
    LoopbackServer() {
        const QString python = QStandardPaths::findExecutable("python3");
        if (python.isEmpty()) {
            error_ = "python3 is not installed";
            return;
        }
        process_.start(python, {testsupport::sourceDir() + "/tests/update/loopback_server.py"});
        if (!process_.waitForStarted(10000) || !waitForLine()) {
            error_ = "the loopback server did not start: " + process_.readAllStandardError();
            return;
        }
        const QList<QByteArray> ports = process_.readLine().trimmed().split(' ');
        port_ = ports.value(0).toInt();
        closedPort_ = ports.value(1).toInt();
        silentPort_ = ports.value(2).toInt();
        fullPort_ = ports.value(3).toInt();
    }
    ~LoopbackServer() {
        process_.closeWriteChannel(); // the server ends when its input closes
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }
    int port() const { return port_; }
    int closedPort() const { return closedPort_; }
    // Takes connections and never answers.
    int silentPort() const { return silentPort_; }
    // Its accept queue is full: a connection to it is never completed.
    int fullPort() const { return fullPort_; }
    const QByteArray& error() const { return error_; }

private:
    bool waitForLine() {
        for (int tries = 0; tries < 100 && !process_.canReadLine(); ++tries) {
            process_.waitForReadyRead(100);
        }
        return process_.canReadLine();
    }

    QProcess process_;
    int port_ = 0;
    int closedPort_ = 0;
    int silentPort_ = 0;
    int fullPort_ = 0;
    QByteArray error_;
};

// Records the one outcome of a transfer and what the waited-for handlers saw.
struct Outcome {
    QString kind; // done, connlost, unreachable, httperror, skipped, aborted, outputfailed
    int status = 0;
    qint64 bytesRead = -1;
    qint64 contentLength = -1;
    bool memoryOutput = false;
    QByteArray body;
    QString message;
    int outcomes = 0;
};

class HttpTransfer : public testing::Test {
protected:
    static void SetUpTestSuite() { server = new LoopbackServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(server->error().isEmpty()) << server->error().toStdString();
        ASSERT_TRUE(dir.isValid());
        http = std::make_unique<HttpClient>();
        http->Proxy.Mode = ProxyMode::Direct;
        auto record = [this](const QString& kind, const QByteArray* output) {
            outcome.kind = kind;
            outcome.memoryOutput = output != nullptr;
            outcome.body = output ? *output : QByteArray();
            ++outcome.outcomes;
        };
        http->DoneHandler = [=, this](const QString&, const QByteArray* output, qint64 read) {
            outcome.bytesRead = read;
            record("done", output);
        };
        http->ConnectionLostHandler = [=, this](const QString&, const QByteArray* output,
                                                qint64 read, qint64 length) {
            outcome.bytesRead = read;
            outcome.contentLength = length;
            record("connlost", output);
        };
        http->HostUnreachableHandler = [=] { record("unreachable", nullptr); };
        http->HttpErrorHandler = [=, this](int status, const QByteArray* output) {
            outcome.status = status;
            record("httperror", output);
        };
        http->SkippedHandler = [=] { record("skipped", nullptr); };
        http->AbortedHandler = [=] { record("aborted", nullptr); };
        http->OutputFailedHandler = [=, this](const QString& message) {
            outcome.message = message;
            record("outputfailed", nullptr);
        };
    }

    // Runs a transfer to its outcome and lets queued work settle.
    bool Run(const QString& url, const QString& file = {}) {
        if (!http->StartTransfer(url, file)) {
            return false;
        }
        const bool ended = waitUntil([this] { return outcome.outcomes > 0 && !http->Active(); });
        waitUntil([] { return false; }, 50); // a second, wrong outcome would show now
        return ended;
    }

    static LoopbackServer* server;
    QTemporaryDir dir;
    std::unique_ptr<HttpClient> http;
    Outcome outcome;
};

LoopbackServer* HttpTransfer::server = nullptr;

TEST_F(HttpTransfer, BodyIntoMemoryWithProgressAfterEveryBlock) {
    std::vector<qint64> reads;
    int lastPercent = -1;
    http->ProgressHandler = [&](const QString& type, qint64 length, qint64 read,
                                const ProgressFigures& figures, const QByteArray* output) {
        EXPECT_EQ(type, "application/octet-stream");
        EXPECT_EQ(length, 10000);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->size(), read);
        reads.push_back(read);
        lastPercent = figures.percentDone;
    };
    ResponseHead head;
    http->HeaderInfoHandler = [&](const ResponseHead& info, bool&) { head = info; };

    ASSERT_TRUE(Run(server->url("/data?n=10000")));
    EXPECT_EQ(outcome.kind, "done");
    EXPECT_EQ(outcome.outcomes, 1);
    EXPECT_TRUE(outcome.memoryOutput);
    EXPECT_EQ(outcome.body, Pattern(10000));
    EXPECT_EQ(outcome.bytesRead, 10000);
    // Blocks of at most TransferBufferSize, each one reported.
    ASSERT_FALSE(reads.empty());
    EXPECT_GE(reads.size(), 3u);
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_LE(reads[i] - (i ? reads[i - 1] : 0), 4096);
    }
    EXPECT_EQ(reads.back(), 10000);
    EXPECT_EQ(lastPercent, 100);

    EXPECT_EQ(head.StatusCode, 200);
    EXPECT_EQ(head.ContentLength, 10000);
    EXPECT_EQ(head.ContentLanguage, "en");
    EXPECT_EQ(head.ETag, "\"v1\"");
    EXPECT_TRUE(head.RawHeaders.startsWith("HTTP/1.1 200"));
    EXPECT_EQ(head.LastModified.toUTC(), QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
    EXPECT_TRUE(head.Date.isValid());
    EXPECT_FALSE(http->Busy());
}

TEST_F(HttpTransfer, RequestCarriesEscapedQueryAcceptTypesAgentAndNoCache) {
    // No "://": the client puts "http://" in front.
    const QString url = QStringLiteral("127.0.0.1:%1/echo?q=a b+c&p=%25x").arg(server->port());
    const struct {
        const char* name;
        HttpCacheOptions options;
        bool pragma;
        bool cacheControl;
    } cases[] = {
        {"none", {}, false, false},
        {"always reload", HttpCacheOption::AlwaysReload, false, true},
        {"pragma", HttpCacheOption::PragmaNoCache, true, true},
        {"both", HttpCacheOption::AlwaysReload | HttpCacheOption::PragmaNoCache, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome = Outcome();
        http->CacheOptions = c.options;
        ASSERT_TRUE(Run(url));
        ASSERT_EQ(outcome.kind, "done");
        const QString echo = QString::fromLatin1(outcome.body);
        EXPECT_TRUE(echo.startsWith("GET /echo?q=a%20b%2Bc&p=%25x HTTP/1.1")) << echo.toStdString();
        EXPECT_TRUE(echo.contains("Accept: text/html, */*\n")) << echo.toStdString();
        EXPECT_TRUE(echo.contains("User-Agent: Quillon Varnholt/1.3.0.0\n"));
        EXPECT_EQ(echo.contains("Pragma: no-cache\n"), c.pragma) << echo.toStdString();
        EXPECT_EQ(echo.contains("Cache-Control: no-cache\n"), c.cacheControl) << echo.toStdString();
    }
}

TEST_F(HttpTransfer, ConnectionOptionsShapeTheRequest) {
    const auto echo = [this](const QString& path) {
        outcome = Outcome();
        EXPECT_TRUE(Run(server->url(path)));
        return QString::fromLatin1(outcome.body);
    };
    // The connection is kept by default; without KeepConnection the request asks to close it.
    EXPECT_FALSE(echo("/echo").contains("Connection: close\n"));
    http->ConnectionOptions = {};
    EXPECT_TRUE(echo("/echo").contains("Connection: close\n"));

    // Redirects are followed unless NoAutoRedirect: then the redirection is the answer.
    http->ConnectionOptions = HttpConnectionOption::KeepConnection;
    EXPECT_TRUE(echo("/redirect").startsWith("GET /echo?redirected HTTP/1.1"));
    EXPECT_EQ(outcome.kind, "done");
    http->ConnectionOptions |= HttpConnectionOption::NoAutoRedirect;
    echo("/redirect");
    EXPECT_EQ(outcome.kind, "httperror");
    EXPECT_EQ(outcome.status, 302);
}

TEST_F(HttpTransfer, BodyIntoFileGetsIncompleteThenCompleteAttributes) {
    // The update checker's own choice of attributes.
    http->CompleteFileAttributes = dos::Archive | dos::Hidden | dos::Temporary;
    http->IncompleteFileAttributes = dos::Hidden | dos::Temporary;
    const QString target = dir.filePath("update.bin");
    testsupport::writeFile(target, "an older, longer file that is replaced entirely");
    ASSERT_TRUE(platform::SetFileAttributes(target, dos::ReadOnly | dos::Archive));

    std::optional<quint32> whileWritten;
    bool outputSeen = true;
    http->ProgressHandler = [&](const QString&, qint64, qint64, const ProgressFigures&,
                                const QByteArray* output) {
        whileWritten = platform::GetFileAttributes(target);
        outputSeen = output != nullptr;
    };
    ASSERT_TRUE(Run(server->url("/data?n=9000"), target));
    ASSERT_EQ(outcome.kind, "done");
    EXPECT_FALSE(outcome.memoryOutput);
    EXPECT_FALSE(outputSeen);
    EXPECT_EQ(outcome.bytesRead, 9000);
    EXPECT_EQ(testsupport::readFile(target), Pattern(9000));

    const quint32 atEnd = platform::GetFileAttributes(target).value_or(0xFFFF);
    EXPECT_EQ(atEnd & dos::ReadOnly, 0u);
    const bool xattrKept = (atEnd & dos::Hidden) != 0;
    if (xattrKept) {
        EXPECT_EQ(whileWritten, dos::Hidden | dos::Temporary);
        EXPECT_EQ(atEnd, dos::Archive | dos::Hidden | dos::Temporary);
    }
}

TEST_F(HttpTransfer, EachAnswerEndsInItsOwnOutcome) {
    const struct {
        const char* path;
        const char* kind;
        int status;
        qint64 bytesRead;
        qint64 contentLength;
        QByteArray body;
    } cases[] = {
        {"/missing", "httperror", 404, -1, -1, "no such file here"},
        {"/short", "connlost", 0, 600, 1000, Pattern(600)},
        {"/nolength", "done", 0, 700, -1, Pattern(700)},
        {"/garbage", "unreachable", 0, -1, -1, ""},
        {"/bighead", "unreachable", 0, -1, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        outcome = Outcome();
        ASSERT_TRUE(Run(server->url(c.path)));
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.outcomes, 1);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.bytesRead, c.bytesRead);
        EXPECT_EQ(outcome.contentLength, c.contentLength);
        EXPECT_EQ(outcome.body, c.body);
    }
}

TEST_F(HttpTransfer, AnErrorAnswerNeverTouchesTheOutputFile) {
    const QString target = dir.filePath("never.bin");
    ASSERT_TRUE(Run(server->url("/missing"), target));
    EXPECT_EQ(outcome.kind, "httperror");
    EXPECT_EQ(outcome.body, "no such file here");
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(HttpTransfer, NoServerAtAllIsHostUnreachable) {
    const QString cases[] = {
        QStringLiteral("http://127.0.0.1:%1/x").arg(server->closedPort()),
        "http://127.0.0.1:" + QString::number(server->port()) + "/" + QString(2100, u'p'),
        "http://127.0.0.1:notaport/x",
    };
    for (const QString& url : cases) {
        SCOPED_TRACE(url.left(60).toStdString());
        outcome = Outcome();
        ASSERT_TRUE(Run(url));
        EXPECT_EQ(outcome.kind, "unreachable");
        EXPECT_EQ(http->State().StatusCode, -1);
    }
}

TEST_F(HttpTransfer, DecliningTheHeadReadsNoBodyAndCreatesNoFile) {
    const QString target = dir.filePath("skipped.bin");
    int progressCalls = 0;
    http->ProgressHandler = [&](auto&&...) { ++progressCalls; };
    http->HeaderInfoHandler = [](const ResponseHead& info, bool& continueTransfer) {
        EXPECT_EQ(info.ContentLength, 5000);
        continueTransfer = false;
    };
    ASSERT_TRUE(Run(server->url("/data?n=5000"), target));
    EXPECT_EQ(outcome.kind, "skipped");
    EXPECT_EQ(outcome.outcomes, 1);
    EXPECT_EQ(progressCalls, 0);
    EXPECT_EQ(http->State().BytesRead, 0);
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(HttpTransfer, ASecondStartWhileActiveIsRefused) {
    ASSERT_TRUE(http->StartTransfer(server->url("/data?n=3000"), {}));
    EXPECT_FALSE(http->StartTransfer(server->url("/missing"), dir.filePath("other.bin")));
    EXPECT_EQ(http->URL, server->url("/data?n=3000"));
    ASSERT_TRUE(waitUntil([this] { return !http->Active(); }));
    EXPECT_EQ(outcome.kind, "done");
    EXPECT_EQ(outcome.body, Pattern(3000));
    EXPECT_FALSE(QFile::exists(dir.filePath("other.bin")));
    // Once idle the client takes the next transfer.
    outcome = Outcome();
    ASSERT_TRUE(Run(server->url("/missing")));
    EXPECT_EQ(outcome.kind, "httperror");
}

TEST_F(HttpTransfer, StoppingDuringASilentBodyEndsTheWorkerWithoutOutcome) {
    for (const bool immediately : {false, true}) {
        SCOPED_TRACE(immediately ? "immediately" : "at the next check point");
        outcome = Outcome();
        const QString target = dir.filePath("partial.bin");
        bool firstBlock = false;
        http->ProgressHandler = [&](auto&&...) { firstBlock = true; };
        ASSERT_TRUE(http->StartTransfer(server->url("/slow"), target));
        ASSERT_TRUE(waitUntil([&] { return firstBlock; }));
        EXPECT_TRUE(QFile::exists(target));
        http->StopTransfer(true, immediately);
        ASSERT_TRUE(waitUntil([this] { return !http->Active(); }));
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(outcome.kind, "aborted");
        EXPECT_EQ(outcome.outcomes, 1);
        EXPECT_FALSE(http->Busy());
        EXPECT_FALSE(QFile::exists(target)); // the partial file was asked to go
    }
    // Keeping the partial file.
    outcome = Outcome();
    bool firstBlock = false;
    http->ProgressHandler = [&](auto&&...) { firstBlock = true; };
    const QString kept = dir.filePath("kept.bin");
    ASSERT_TRUE(http->StartTransfer(server->url("/slow"), kept));
    ASSERT_TRUE(waitUntil([&] { return firstBlock; }));
    http->StopTransfer(false, false);
    ASSERT_TRUE(waitUntil([this] { return !http->Active(); }));
    EXPECT_EQ(testsupport::readFile(kept), Pattern(1000));
}

TEST_F(HttpTransfer, DestroyingTheClientStopsItsWorker) {
    bool firstBlock = false;
    http->ProgressHandler = [&](auto&&...) { firstBlock = true; };
    ASSERT_TRUE(http->StartTransfer(server->url("/slow"), {}));
    ASSERT_TRUE(waitUntil([&] { return firstBlock; }));
    http.reset();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(outcome.outcomes, 0);
}

TEST_F(HttpTransfer, PasswordRequestRetriesWithTheGivenCredentials) {
    for (const bool retry : {true, false}) {
        SCOPED_TRACE(retry ? "retry" : "no retry");
        outcome = Outcome();
        QString realm;
        int asked = 0;
        http->HTTPUsername.clear();
        http->HTTPPassword.clear();
        http->PasswordHandler = [&](const QString& r, bool& tryAgain) {
            realm = r;
            ++asked;
            http->HTTPUsername = "quillon";
            http->HTTPPassword = "secret";
            tryAgain = retry;
        };
        ASSERT_TRUE(Run(server->url("/auth")));
        EXPECT_EQ(realm, "Varnholt updates");
        EXPECT_EQ(asked, 1);
        if (retry) {
            EXPECT_EQ(outcome.kind, "done");
            EXPECT_EQ(outcome.body, "welcome");
        } else {
            EXPECT_EQ(outcome.kind, "httperror");
            EXPECT_EQ(outcome.status, 401);
            EXPECT_EQ(outcome.body, "denied");
        }
    }
    // Credentials carried by the URL need no question.
    outcome = Outcome();
    http->PasswordHandler = nullptr;
    ASSERT_TRUE(Run(QStringLiteral("http://quillon:secret@127.0.0.1:%1/auth").arg(server->port())));
    EXPECT_EQ(outcome.body, "welcome");
}

TEST_F(HttpTransfer, AnOutputFileThatCannotBeCreatedIsReported) {
    const QString target = dir.filePath("no/such/folder/file.bin");
    ASSERT_TRUE(Run(server->url("/data?n=100"), target));
    EXPECT_EQ(outcome.kind, "outputfailed");
    EXPECT_TRUE(outcome.message.startsWith("Cannot create file \"" + target + "\". "))
        << outcome.message.toStdString();

    // Without an announced length too: a file download never falls back to memory.
    outcome = Outcome();
    ASSERT_TRUE(Run(server->url("/nolength"), target));
    EXPECT_EQ(outcome.kind, "outputfailed");

    // A link planted where the file goes is not written through.
    const QString elsewhere = dir.filePath("elsewhere.txt");
    testsupport::writeFile(elsewhere, "not yours");
    ASSERT_TRUE(QFile::link(elsewhere, dir.filePath("planted.bin")));
    outcome = Outcome();
    ASSERT_TRUE(Run(server->url("/data?n=100"), dir.filePath("planted.bin")));
    EXPECT_EQ(outcome.kind, "outputfailed");
    EXPECT_EQ(testsupport::readFile(elsewhere), "not yours");

    // Without OutputFailedHandler the owner hears of it as an error.
    outcome = Outcome();
    http->OutputFailedHandler = nullptr;
    ASSERT_TRUE(Run(server->url("/data?n=100"), target));
    EXPECT_EQ(outcome.kind, "httperror");
    EXPECT_EQ(outcome.status, 200);
}

// A download onto a full disk is a failed transfer, never a short file reported complete.
TEST_F(HttpTransfer, ADownloadThatDoesNotFitOnTheDiskFailsAndLeavesNoFile) {
    SmallDisk disk(64);
    if (!disk.ready())
        GTEST_SKIP() << disk.reason().toStdString();
    // 24 KiB stay free.
    testsupport::writeFile(disk.path() + "filler", QByteArray(40 * 1024, 'f'));
    const QString target = disk.path() + "update.bin";
    const struct {
        const char* path;
        const char* kind;
    } cases[] = {
        {"/data?n=30000", "outputfailed"},   // fails only at the last block
        {"/data?n=300000", "outputfailed"},  // fails early
        {"/stream?n=30000", "outputfailed"}, // no length announced
        {"/data?n=20000", "done"},           // fits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        outcome = Outcome();
        ASSERT_TRUE(Run(server->url(c.path), target));
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.outcomes, 1);
        if (outcome.kind == "outputfailed") {
            EXPECT_EQ(outcome.message, "Cannot create file \"" + target + "\". " +
                                           QString::fromLocal8Bit(std::strerror(ENOSPC)));
            EXPECT_FALSE(QFile::exists(target));
        } else {
            EXPECT_EQ(testsupport::readFile(target), Pattern(20000));
        }
    }
}

// Only so much of an answer is kept in memory: a larger one is refused, an error answer's body
// is cut there.
TEST_F(HttpTransfer, MemoryHoldsNoMoreThanItsLimit) {
    http->MemoryLimit = 100000;
    qint64 largest = 0;
    http->ProgressHandler = [&](const QString&, qint64, qint64, const ProgressFigures&,
                                const QByteArray* output) {
        largest = std::max<qint64>(largest, output ? output->size() : 0);
    };
    const struct {
        const char* path;
        const char* kind;
        qsizetype bodySize;
    } cases[] = {
        {"/data?n=100000", "done", 100000},
        {"/data?n=3000000", "outputfailed", 0}, // announced too large: not read at all
        {"/stream?n=3000000", "outputfailed", 0},
        {"/missing?n=3000000", "httperror", 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        outcome = Outcome();
        ASSERT_TRUE(Run(server->url(c.path)));
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.body.size(), c.bodySize);
        if (outcome.kind == "outputfailed") {
            EXPECT_TRUE(outcome.message.contains("larger than 100000 bytes"))
                << outcome.message.toStdString();
        }
    }
    EXPECT_LE(largest, 100000);
}

// Time-outs left at 0 are the system's values, not endless waits: a server that takes the
// connection and never answers, or stops in the middle of the body, ends the transfer.
TEST_F(HttpTransfer, TimeOutsOfZeroAreTheSystemsValues) {
    EXPECT_EQ(DefaultHttpTimeouts.ConnectTimeout, 60000);
    EXPECT_EQ(DefaultHttpTimeouts.ReceiveTimeout, 60000);
    ASSERT_EQ(http->Timeouts.ConnectTimeout, 0);
    ASSERT_EQ(http->Timeouts.ReceiveTimeout, 0);
    http->SystemTimeouts = {1000, 1000, 1000};
    const struct {
        QString url;
        const char* kind;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1:%1/update.txt").arg(server->silentPort()), "unreachable"},
        {server->url("/stall"), "connlost"}, // silent for a minute after its first bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        outcome = Outcome();
        ASSERT_TRUE(http->StartTransfer(c.url, {}));
        // The service measures the speed over a few seconds: the stall is seen within them.
        ASSERT_TRUE(waitUntil([this] { return outcome.outcomes > 0 && !http->Active(); }, 20000))
            << "still waiting";
        EXPECT_EQ(outcome.kind, c.kind);
    }
}

// A server that never completes the connection (its accept queue is full, so the kernel drops
// the request) ends the attempt at the connect time-out as an unreachable host, whether the
// time-out is the client's own or the system's value. The other time-outs are far longer here:
// only the connect time-out can end the wait within the test.
TEST_F(HttpTransfer, AConnectionThatIsNeverCompletedEndsAtTheConnectTimeOut) {
    const QString url = QStringLiteral("http://127.0.0.1:%1/update.txt").arg(server->fullPort());
    const struct {
        const char* name;
        HttpTimeouts timeouts;
        HttpTimeouts system;
    } cases[] = {
        {"the system's value", {0, 0, 0}, {1000, 600000, 600000}},
        {"the client's own", {1000, 600000, 600000}, {600000, 600000, 600000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcome = Outcome();
        http->Timeouts = c.timeouts;
        http->SystemTimeouts = c.system;
        ASSERT_TRUE(http->StartTransfer(url, {}));
        const bool ended =
            waitUntil([this] { return outcome.outcomes > 0 && !http->Active(); }, 30000);
        if (!ended)
            http->StopTransfer(false, true);
        ASSERT_TRUE(ended) << "still connecting";
        EXPECT_EQ(outcome.kind, "unreachable");
        EXPECT_EQ(http->State().StatusCode, -1);
    }
}

// tests/update/loopback_proxy.py, with the lines it printed for the requests it saw.
class LoopbackProxy {
public:
    explicit LoopbackProxy(const QString& credentials = {}) {
        QStringList args{testsupport::sourceDir() + "/tests/update/loopback_proxy.py"};
        if (!credentials.isEmpty())
            args << credentials;
        process_.start(QStandardPaths::findExecutable("python3"), args);
        if (process_.waitForStarted(10000) &&
            waitUntil([this] { return process_.canReadLine(); }, 10000))
            port_ = process_.readLine().trimmed().toInt();
    }
    ~LoopbackProxy() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    int port() const { return port_; }
    QStringList seen() {
        process_.waitForReadyRead(200);
        while (process_.canReadLine())
            lines_ << QString::fromLatin1(process_.readLine().trimmed());
        return lines_;
    }

private:
    QProcess process_;
    int port_ = 0;
    QStringList lines_;
};

TEST_F(HttpTransfer, ProxySettingsDecideTheWayOfTheRequest) {
    LoopbackProxy proxy("quillon:proxy secret");
    ASSERT_NE(proxy.port(), 0) << "the loopback proxy did not start";
    const QString echo = server->url("/echo?via");
    const QString requestLine = "GET " + echo + " HTTP/1.1";
    const QString credentials = "Basic cXVpbGxvbjpwcm94eSBzZWNyZXQ="; // quillon:proxy secret

    // A named proxy, with its credentials, for every host (an empty bypass list).
    http->Proxy.Mode = ProxyMode::Proxy;
    http->Proxy.ProxyServer = "127.0.0.1";
    http->Proxy.ProxyPort = proxy.port();
    http->Proxy.ProxyBypass.clear();
    http->Proxy.ProxyUsername = "quillon";
    http->Proxy.ProxyPassword = "proxy secret";
    ASSERT_TRUE(Run(echo));
    ASSERT_EQ(outcome.kind, "done");
    EXPECT_TRUE(outcome.body.startsWith("GET /echo?via HTTP/1.1"));
    EXPECT_EQ(proxy.seen(), QStringList{requestLine + " | " + credentials});

    // Wrong credentials: the proxy's 407 is the answer.
    outcome = Outcome();
    http->Proxy.ProxyPassword = "wrong";
    ASSERT_TRUE(Run(echo));
    EXPECT_EQ(outcome.kind, "httperror");
    EXPECT_EQ(outcome.status, 407);
    EXPECT_EQ(proxy.seen().size(), 2);

    // The default bypass list names the loopback: the request goes there directly.
    outcome = Outcome();
    http->Proxy.ProxyPassword = "proxy secret";
    http->Proxy.ProxyBypass = "127.0.0.1;";
    ASSERT_TRUE(Run(echo));
    ASSERT_EQ(outcome.kind, "done");
    EXPECT_EQ(proxy.seen().size(), 2);

    // The system's configuration (here the environment) is followed by ProxyMode::System only.
    const QByteArray saved = qgetenv("http_proxy");
    const QByteArray savedNo = qgetenv("no_proxy");
    qputenv(
        "http_proxy",
        QStringLiteral("http://quillon:proxy%20secret@127.0.0.1:%1").arg(proxy.port()).toLatin1());
    qunsetenv("no_proxy");
    outcome = Outcome();
    http->Proxy.Mode = ProxyMode::Direct;
    ASSERT_TRUE(Run(echo));
    EXPECT_EQ(outcome.kind, "done");
    EXPECT_EQ(proxy.seen().size(), 2);
    outcome = Outcome();
    http->Proxy.Mode = ProxyMode::System;
    ASSERT_TRUE(Run(echo));
    EXPECT_EQ(outcome.kind, "done");
    EXPECT_EQ(proxy.seen().size(), 3);
    qputenv("http_proxy", saved);
    qputenv("no_proxy", savedNo);
}

TEST_F(HttpTransfer, FileURLsReadTheLocalFile) {
    const QString source = dir.filePath("local source.bin");
    testsupport::writeFile(source, Pattern(5000));
    const QString target = dir.filePath("copy.bin");
    ASSERT_TRUE(Run("file://" + QString(source).replace(" ", "%20"), target));
    EXPECT_EQ(outcome.kind, "done");
    EXPECT_EQ(testsupport::readFile(target), Pattern(5000));

    outcome = Outcome();
    ASSERT_TRUE(Run("file://" + dir.filePath("absent.bin")));
    EXPECT_EQ(outcome.kind, "httperror");
    EXPECT_EQ(outcome.status, 404);
}

TEST_F(HttpTransfer, AFileURLToAFifoOrADeviceIsNotFoundAndNeverWaitedOn) {
    const QByteArray fifo = QFile::encodeName(dir.filePath("pipe"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    for (const QString& url :
         {"file://" + dir.filePath("pipe"), QStringLiteral("file:///dev/zero")}) {
        SCOPED_TRACE(url.toStdString());
        outcome = Outcome();
        const bool ended = Run(url);
        if (!ended) {
            // A worker waiting for a writer gets one and an end, so that the test fails and ends.
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
        ASSERT_TRUE(ended) << "the transfer waited on the file";
        EXPECT_EQ(outcome.kind, "httperror");
        EXPECT_EQ(outcome.status, 404);
    }
}

} // namespace
