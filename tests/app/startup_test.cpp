/*
 * Runs StartUp::run against scratch databases and checks what it leaves in AppState, what it
 * reports through a recording UI, and which files it writes or removes. The fixture builds scratch
 * databases with the installation schema for each engine and points XDG_CONFIG_HOME at a temporary
 * folder. It also offers writeIni and start: each test writes a Tamborel.ini, builds an AppState
 * from the scratch aliases, calls start and then inspects state and ui_. Two derived fixtures
 * append a [Dorvak] or [RetaguardaSQL] section to the scratch alias file to reach a Firebird or
 * ODBC back office, and skip when that server is unavailable. Tests that loop over cases reset
 * ui_, the daily summary counter and the alias file before each run, because the fixture lives for
 * the whole test.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "app/app_state.h"
#include "app/autostart.h"
#include "support/odbc_test_database.h"
#include "store/query.h"
#include "support/firebird_database.h"
#include "support/scoped_environment.h"
#include "support/scratch_databases.h"

namespace zelvar::app {
namespace {

using test::Engine;
using test::ScratchDatabases;

// Records each StartupUi call in a public field so tests can assert which messages, errors and
// window changes a run produced; assigning {} clears every field between runs in one test.
class RecordingUi final : public StartupUi {
public:
    void showMessage(const QString& text) override { messages << text; }
    void showError(const QString& text) override { errors << text; }
    void enableCounterButtons() override { counterButtons = true; }
    void keepWindowHidden() override { hidden = true; }
    void addTrayIcon() override { trayIcon = true; }

    QStringList messages;
    QStringList errors;
    bool counterButtons = false;
    bool hidden = false;
    bool trayIcon = false;
};

// Parameterized by Engine, so each test runs once per engine it is instantiated with; member order
// matters, since configFolder_ must exist before configHome_ reads its path.
class StartUpTest : public ::testing::TestWithParam<Engine> {
protected:
    // configHome_ reads configFolder_.path(), which works because configFolder_ is declared before
    // configHome_ and members are initialised in declaration order, not in the order of this list.
    StartUpTest()
        : scratch_(GetParam(), ScratchDatabases::Schema::Installation),
          configHome_("XDG_CONFIG_HOME", configFolder_.path().toUtf8()) {}

    // Writes Tamborel.ini with the [BDados] lines given, reaching the scratch
    // back office through its alias unless the lines say otherwise.
    void writeIni(const QString& lines) {
        QFile file(iniPath());
        // WriteOnly on a QFile truncates, so each call replaces the whole ini; ASSERT_TRUE inside
        // a void helper returns only from the helper, so a failed open lets the test go on without
        // an ini file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.toUtf8());
    }
    // The ini sits in the scratch folder, so each test has its own, and the not-found message is
    // expected to quote this exact path.
    QString iniPath() const { return scratch_.folder() + QStringLiteral("/Tamborel.ini"); }

    // Builds a fresh StartUp on every call, so a second call in one test runs start-up again
    // against the same databases. The executable path is fixed so the autostart entry's Exec line
    // can be checked. The daily summaries import is replaced by a counter, which shows how many
    // runs reached it.
    StartupOutcome start(AppState& state) {
        StartUp startUp(state, ui_);
        startUp.setConfigurationPath(iniPath());
        startUp.setExecutablePath(QStringLiteral("/opt/zelvar/zelvar"));
        startUp.setDailySummariesImport([this] { ++dailySummaries_; });
        return startUp.run();
    }

    // A back office reached through the scratch alias, with extra [BDados] lines.
    static QString serverIni(const QString& extraLines = {}) {
        // Tipo=MSSQL with Caminho naming the scratch alias Retaguarda; extraLines go before
        // [Dorvak] so they stay in [BDados], and ManterOS=Sim lets tests tell a value read from
        // the ini apart from the default Não.
        return QStringLiteral("[BDados]\nTipo=MSSQL\nCaminho=Retaguarda\nUsuarioBD=root\n") + extraLines +
               QStringLiteral("[Dorvak]\nManterOS=Sim\n");
    }

    ScratchDatabases scratch_;
    QTemporaryDir configFolder_;
    test::ScopedEnvironment configHome_;
    RecordingUi ui_;
    // Counts calls to the daily summaries import across every start in a test; looped tests zero
    // it before each case.
    int dailySummaries_ = 0;
};

TEST_P(StartUpTest, OpensEverythingReadsTheInstallationNumberAndUpgradesTheSchemas) {
    // Seeds the back office's ECF table with NF 543 so the installation number read at start-up
    // can be checked as state.NFECF.
    store::Query::execute(scratch_.confeccao(), QStringLiteral("INSERT INTO ECF (NF) VALUES (543)"));
    writeIni(serverIni());
    for (int run = 1; run <= 2; ++run) {  // the schema statements run twice without harm
        AppState state{scratch_.aliases()};
        // ui_ is cleared each run but dailySummaries_ is not, so after run 2 the import must have
        // been called twice.
        ui_ = {};
        const StartupOutcome outcome = start(state);
        EXPECT_TRUE(ui_.messages.isEmpty()) << ui_.messages.join(u'|').toStdString();
        EXPECT_TRUE(ui_.errors.isEmpty()) << ui_.errors.join(u'|').toStdString();
        EXPECT_FALSE(outcome.unexpectedError);
        EXPECT_TRUE(state.databases.ConfeccaoAtivo && state.databases.PAFAtivo &&
                    state.databases.BalcaoAtivo);
        EXPECT_EQ(state.NFECF, 543);
        EXPECT_EQ(state.ManterOS, QStringLiteral("Sim"));
        EXPECT_TRUE(ui_.counterButtons && ui_.hidden && ui_.trayIcon);
        EXPECT_EQ(dailySummaries_, run);

        // Columns that the schema upgrade adds to the counter (balcao) and point-of-sale (paf)
        // databases; each must exist after both runs.
        const struct {
            store::Connection& connection;
            const char* table;
            const char* column;
        } added[] = {
            {state.databases.balcao, "Pessoa", "ClienteDorvak"},
            {state.databases.balcao, "Pessoa", "SincronizacaoDorvak"},
            {state.databases.balcao, "Pre_Venda_Cabecalho", "PreVendaDorvak"},
            {state.databases.balcao, "Pre_Venda_Cabecalho", "SincronizacaoDorvak"},
            {state.databases.balcao, "Pre_Venda_Detalhe", "PreVendaDorvak"},
            {state.databases.balcao, "Pre_Venda_Detalhe", "Lote"},
            {state.databases.balcao, "Pre_Venda_Detalhe", "SincronizacaoDorvak"},
            {state.databases.paf, "ECF_Funcionario", "SincronizacaoDorvak"},
            {state.databases.paf, "ECF_Operador", "SincronizacaoDorvak"},
            {state.databases.paf, "ECF_Venda_Detalhe", "SincronizacaoCancelado"},
            {state.databases.paf, "ECF_Tipo_Pagamento", "CodigoDorvak"},
        };
        for (const auto& a : added) {
            const store::ColumnInfo* column =
                a.connection.table(QString::fromLatin1(a.table)).column(QString::fromLatin1(a.column));
            // ASSERT_NE stops at the first missing column and names its table and column in the
            // failure.
            ASSERT_NE(column, nullptr) << a.table << "." << a.column;
        }
        // Checks that ClienteDorvak is created with width 5, not merely present.
        EXPECT_EQ(state.databases.balcao.table(QStringLiteral("Pessoa"))
                      .column(QStringLiteral("ClienteDorvak"))
                      ->width,
                  5);
    }
    // The entry is written from the executable path set in start; the check includes the quotes
    // around it on the Exec line.
    QFile entry(Autostart::entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("Exec=\"/opt/zelvar/zelvar\""));
}

// With no ini, the configuration falls back to Tipo=Standard and a Paradox folder that does not
// open, so only ConfeccaoAtivo is cleared while point of sale and counter still open.
TEST_P(StartUpTest, WithoutAnIniFileTheBackOfficeIsAFolderOfTablesThatCannotOpen) {
    AppState state{scratch_.aliases()};
    start(state);
    EXPECT_EQ(state.config.Tipo, QStringLiteral("Standard"));
    EXPECT_EQ(state.ManterOS, QStringLiteral("Não"));
    EXPECT_EQ(state.databases.confeccao.driver(), QStringLiteral("STANDARD"));
    // For the Standard driver the parameters are the folder path, the Paradox default driver and
    // BCD turned off, in that order.
    EXPECT_EQ(state.databases.confeccao.params(),
              (QStringList{QStringLiteral("PATH=C:\\Sistemas\\Dados"),
                           QStringLiteral("DEFAULT DRIVER=PARADOX"), QStringLiteral("ENABLE BCD=FALSE")}));
    ASSERT_EQ(ui_.messages.size(), 1);
    // Every database message is the database's fixed text, a blank line in CRLF form, then "Erro:
    // " and the failure's own text.
    EXPECT_TRUE(ui_.messages[0].startsWith(StartUp::kBackOfficeMessage + QStringLiteral("\r\n\r\nErro: ")));
    EXPECT_TRUE(ui_.messages[0].contains(
        QStringLiteral("Tamborel.ini não foi encontrado na pasta atual (procurado em ") + iniPath() + u')'))
        << "a program started outside its installation's folder says so: " << ui_.messages[0].toStdString();
    EXPECT_FALSE(state.databases.ConfeccaoAtivo);
    EXPECT_TRUE(state.databases.PAFAtivo && state.databases.BalcaoAtivo);
    EXPECT_EQ(state.NFECF, 0);
    EXPECT_EQ(dailySummaries_, 0) << "no back office, no daily summaries";
    // Hiding the window and adding the tray icon still happen when the back office fails; counter
    // buttons are not checked here.
    EXPECT_TRUE(ui_.hidden && ui_.trayIcon);
}

// A bulk-load file that a killed run left behind holds store data: start-up
// removes it before anything else.
TEST_P(StartUpTest, RemovesTheBulkLoadFilesAKilledRunLeftBehind) {
    QTemporaryDir temporary;
    // The leftover is placed in TMPDIR, here a private folder, and start-up is expected to find
    // and delete it there.
    test::ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(temporary.path()));
    // A child that exits at once and is reaped by waitpid gives a process id with no running
    // process behind it, so the file looks like one left by a run that is gone.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    // The name embeds the dead child's pid, then a suffix, in the zelvar-carga-<pid>-<suffix>.tsv
    // pattern.
    const QString leftover = temporary.filePath(QStringLiteral("zelvar-carga-%1-Ab3xQz.tsv").arg(child));
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One tab-separated data line, so the file is not empty when start-up finds it.
    file.write("7\tVenda\n");
    file.close();
    writeIni(serverIni());
    AppState state{scratch_.aliases()};
    start(state);
    EXPECT_FALSE(QFile::exists(leftover));
}

// Tipo is matched only in its exact case: "mssql" falls to the STANDARD driver with no alias or
// parameters, which does not open, and since the ini was found the message leaves out the
// missing-file text.
TEST_P(StartUpTest, ATypeInAnotherLetterCaseOpensTheDefaultDriverWithoutParameters) {
    writeIni(QStringLiteral("[BDados]\nTipo=mssql\nCaminho=Retaguarda\n"));
    AppState state{scratch_.aliases()};
    start(state);
    EXPECT_EQ(state.databases.confeccao.driver(), QStringLiteral("STANDARD"));
    EXPECT_TRUE(state.databases.confeccao.alias().isEmpty());
    EXPECT_TRUE(state.databases.confeccao.params().isEmpty());
    EXPECT_FALSE(state.databases.ConfeccaoAtivo);
    ASSERT_EQ(ui_.messages.size(), 1);
    EXPECT_FALSE(ui_.messages[0].contains(QStringLiteral("Tamborel.ini"))) << "the file was there";
}

// In every case USER NAME comes from UsuarioBD. password= is added only with SenhaBD=Sim, and is
// empty when SenhaCriptografada is Vazio. It is left out for SenhaBD=Não or when SenhaBD is
// missing, even though a stored value is present.
TEST_P(StartUpTest, PasswordParametersFollowSenhaBD) {
    const struct {
        const char* name;
        const char* lines;
        QStringList params;
    } cases[] = {
        {"Sim without stored password",
         "SenhaBD=Sim\nSenhaCriptografada=Vazio\n",
         {QStringLiteral("USER NAME=root"), QStringLiteral("password=")}},
        {"Sim with stored password",
         "SenhaBD=Sim\nSenhaCriptografada=097098\n",
         {QStringLiteral("USER NAME=root"), QStringLiteral("password=ab")}},
        {"Não with stored password",
         "SenhaBD=Não\nSenhaCriptografada=097098\n",
         {QStringLiteral("USER NAME=root")}},
        {"missing", "SenhaCriptografada=097098\n", {QStringLiteral("USER NAME=root")}},
    };
    for (const auto& c : cases) {
        // Each case rewrites the ini and builds a new AppState, so no case sees another's
        // settings; ui_ is not cleared because messages are not checked here.
        writeIni(serverIni(QString::fromUtf8(c.lines)));
        AppState state{scratch_.aliases()};
        start(state);
        EXPECT_EQ(state.databases.confeccao.alias(), QStringLiteral("Retaguarda")) << c.name;
        EXPECT_EQ(state.databases.confeccao.params(), c.params) << c.name;
    }
}

TEST_P(StartUpTest, EachUnreachableDatabaseGivesItsMessageAndClearsItsFlag) {
    writeIni(serverIni());
    // An alias file without PAF and Balcao: both cannot be reached.
    QFile aliases(scratch_.aliasFile());
    ASSERT_TRUE(aliases.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(aliases.readAll());
    aliases.close();
    // Renaming the sections leaves the alias file well formed while removing any [PAF] or [Balcao]
    // entry to find.
    text.replace(QStringLiteral("[PAF]"), QStringLiteral("[PAF-moved]"));
    text.replace(QStringLiteral("[Balcao]"), QStringLiteral("[Balcao-moved]"));
    ASSERT_TRUE(aliases.open(QIODevice::WriteOnly | QIODevice::Truncate));
    aliases.write(text.toUtf8());
    aliases.close();

    AppState state{scratch_.aliases()};
    start(state);
    // Three messages in order: point of sale, counter, then a third failure that also carries the
    // point-of-sale text.
    ASSERT_EQ(ui_.messages.size(), 3) << ui_.messages.join(u'|').toStdString();
    EXPECT_TRUE(ui_.messages[0].startsWith(StartUp::kPointOfSaleMessage + QStringLiteral("\r\n\r\nErro: ")));
    EXPECT_TRUE(ui_.messages[0].contains(QStringLiteral("PAF")));
    EXPECT_TRUE(ui_.messages[1].startsWith(StartUp::kCounterMessage + QStringLiteral("\r\n\r\nErro: ")));
    EXPECT_TRUE(ui_.messages[2].startsWith(StartUp::kPointOfSaleMessage)) << "PAF2 reports as PAF";
    // The back office still opens because only the two other sections were renamed, and without
    // the counter database the counter buttons stay off.
    EXPECT_TRUE(state.databases.ConfeccaoAtivo);
    EXPECT_FALSE(state.databases.PAFAtivo);
    EXPECT_FALSE(state.databases.BalcaoAtivo);
    EXPECT_FALSE(ui_.counterButtons);
    EXPECT_TRUE(ui_.hidden) << "start-up goes on";
}

// SenhaCriptografada must hold digits. With "12x456" an error quoting "12x" escapes the
// per-database handling and is shown once through showError, and the outcome is marked unexpected.
// The later steps are skipped, so the window stays visible, there is no tray icon and paf is never
// opened.
TEST_P(StartUpTest, AStoredPasswordThatIsNotANumberEndsStartUpWithTheErrorBox) {
    writeIni(serverIni(QStringLiteral("SenhaCriptografada=12x456\n")));
    AppState state{scratch_.aliases()};
    const StartupOutcome outcome = start(state);
    EXPECT_TRUE(outcome.unexpectedError);
    ASSERT_EQ(ui_.errors.size(), 1);
    EXPECT_EQ(ui_.errors[0], QStringLiteral("'12x' não é um valor inteiro válido."));
    EXPECT_FALSE(ui_.hidden) << "the window shows at start";
    EXPECT_FALSE(ui_.trayIcon);
    EXPECT_FALSE(state.databases.paf.isOpen()) << "the remaining steps are skipped";
}

TEST_P(StartUpTest, AnExistingAutostartEntryIsLeftAsItIs) {
    writeIni(serverIni());
    // An entry already written with another executable path must survive start-up, which sets
    // /opt/zelvar/zelvar as its own path.
    Autostart::ensureEntry(QStringLiteral("/moved/zelvar"), QStringLiteral("/moved"));
    AppState state{scratch_.aliases()};
    start(state);
    QFile entry(Autostart::entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("/moved/zelvar"));
    EXPECT_FALSE(text.contains("/opt/zelvar"));
    EXPECT_TRUE(ui_.messages.isEmpty());
}

ZELVAR_INSTANTIATE_FOR_ENGINES(StartUpTest);

// A Firebird back office (Tipo=Interbase) beside a SQLite point of sale and
// counter: alias Dorvak, the database from Caminho.
class InterbaseStartUpTest : public StartUpTest {
protected:
    // Adds [Dorvak] with these lines to the scratch alias file.
    void addDorvakAlias(const QString& lines) {
        // Append keeps the sections already in the file, so each call adds another [Dorvak];
        // callers that loop restore the file first.
        QFile aliases(scratch_.aliasFile());
        ASSERT_TRUE(aliases.open(QIODevice::Append));
        aliases.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);  // it holds a password
        aliases.write((QStringLiteral("\n[Dorvak]\n") + lines).toUtf8());
    }
    void writeInterbaseIni(const QString& caminho) {
        writeIni(
            QStringLiteral("[BDados]\nTipo=Interbase\nCaminho=%1\n[Dorvak]\nManterOS=Sim\n").arg(caminho));
    }
    // With withPassword the alias carries the test server's password. Without it the connection
    // keeps the fixed password start-up sets, which the test server rejects.
    static QString firebirdAlias(bool withPassword) {
        return QStringLiteral("DRIVER=INTERBASE\n") +
               (withPassword ? QStringLiteral("PASSWORD=%1\n").arg(test::FirebirdDatabase::password())
                             : QString());
    }
};

TEST_P(InterbaseStartUpTest, OpensTheFirebirdBackOfficeNamedByCaminho) {
    // Skips with the reason given when no Firebird server can be used.
    if (const QString why = test::FirebirdDatabase::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    test::FirebirdDatabase backOffice;
    // The test server's SYSDBA has its own password: the alias overrides the fixed one.
    addDorvakAlias(firebirdAlias(true));
    {
        // A separate connection through the same alias creates ECF and seeds NF 417; the enclosing
        // block destroys it before start-up runs.
        store::Connection setUp(QStringLiteral("Confeccao"), false);
        setUp.setAliasFile(scratch_.aliases());
        setUp.setAlias(QStringLiteral("Dorvak"));
        setUp.setParams(
            {QStringLiteral("SERVER NAME=") + backOffice.serverName(), QStringLiteral("USER NAME=SYSDBA")});
        store::Query::execute(setUp, QStringLiteral("CREATE TABLE ECF (NF INTEGER)"));
        store::Query::execute(setUp, QStringLiteral("INSERT INTO ECF (NF) VALUES (417)"));
    }
    // Caminho carries the server name, which start-up passes on as SERVER NAME.
    writeInterbaseIni(backOffice.serverName());
    AppState state{scratch_.aliases()};
    start(state);
    EXPECT_TRUE(ui_.messages.isEmpty()) << ui_.messages.join(u'|').toStdString();
    EXPECT_TRUE(state.databases.ConfeccaoAtivo);
    EXPECT_EQ(state.NFECF, 417);
    EXPECT_EQ(state.databases.confeccao.alias(), QStringLiteral("Dorvak"));
    // Start-up sets SYSDBA and the fixed password itself; the PASSWORD in the alias does not
    // appear in these parameters.
    EXPECT_EQ(state.databases.confeccao.params(),
              (QStringList{QStringLiteral("SERVER NAME=") + backOffice.serverName(),
                           QStringLiteral("USER NAME=SYSDBA"), QStringLiteral("password=tollbrisk")}));
    EXPECT_EQ(state.databases.confeccao.dialect().name(), QStringLiteral("INTERBASE"));
    EXPECT_EQ(dailySummaries_, 1);
}

// Works with or without a Firebird server: cases that need one are skipped when it is absent, and
// the others fail on the configuration alone.
TEST_P(InterbaseStartUpTest, AWrongConfigurationSaysWhatIsWrong) {
    const bool server = test::FirebirdDatabase::unavailable().isEmpty();
    std::optional<test::FirebirdDatabase> backOffice;
    if (server)
        backOffice.emplace();
    // right is a usable server name when a server runs, and otherwise a well-formed address used
    // only by cases that fail before reaching a server.
    const QString right =
        server ? backOffice->serverName() : QStringLiteral("127.0.0.1:/dados/confeccao.fdb");
    // An alias of "+" adds [Dorvak] with the server's PASSWORD.
    const struct {
        const char* name;
        bool needsServer;
        const char* alias;  // "" for no [Dorvak] alias; "-" for one without PASSWORD
        QString caminho;
        QStringList saying;
    } cases[] = {
        {"no Dorvak alias",
         false,
         "",
         right,
         {QStringLiteral("Alias \"Dorvak\" não encontrado em ") + scratch_.aliasFile(),
          QStringLiteral(
              ": para Tipo=Interbase, acrescente [Dorvak] com DRIVER=INTERBASE ao arquivo de aliases")}},
        {"empty Caminho",
         false,
         "+",
         QString(),
         {QStringLiteral("SERVER NAME \"\" não indica um banco de dados")}},
        {"a port that is no number",
         false,
         "+",
         QStringLiteral("127.0.0.1/porta:/dados/confeccao.fdb"),
         {QStringLiteral("a porta \"porta\" de SERVER NAME não é um número")}},
        {"a database the server does not have",
         true,
         "+",
         right + QStringLiteral(".nao"),
         {QStringLiteral("Falha ao abrir Confeccao (alias Dorvak)")}},
        {"the fixed password where the server wants another",
         true,
         "-",
         right,
         {QStringLiteral("Falha ao abrir Confeccao (alias Dorvak)")}},
    };
    QFile original(scratch_.aliasFile());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The alias file as the fixture built it is saved once, so each case starts from it and a
    // [Dorvak] appended by one case does not carry into the next.
    const QByteArray aliases = original.readAll();
    original.close();
    for (const auto& c : cases) {
        if (c.needsServer && !server)
            continue;
        SCOPED_TRACE(c.name);
        QFile reset(scratch_.aliasFile());
        ASSERT_TRUE(reset.open(QIODevice::WriteOnly | QIODevice::Truncate));
        reset.write(aliases);
        reset.close();
        const QString alias = QString::fromUtf8(c.alias);
        if (!alias.isEmpty())
            addDorvakAlias(firebirdAlias(alias == u"+"));
        writeInterbaseIni(c.caminho);
        ui_ = {};
        dailySummaries_ = 0;
        AppState state{scratch_.aliases()};
        start(state);
        ASSERT_EQ(ui_.messages.size(), 1) << ui_.messages.join(u'|').toStdString();
        const QString& message = ui_.messages[0];
        EXPECT_TRUE(message.startsWith(StartUp::kBackOfficeMessage + QStringLiteral("\r\n\r\nErro: ")))
            << message.toStdString();
        for (const QString& words : c.saying)
            EXPECT_TRUE(message.contains(words)) << message.toStdString();
        // The advice to add [Dorvak] must appear exactly when no alias was added, and never
        // alongside the other errors.
        EXPECT_EQ(message.contains(QStringLiteral("acrescente [Dorvak]")), alias.isEmpty())
            << message.toStdString();
        EXPECT_FALSE(state.databases.ConfeccaoAtivo);
        EXPECT_TRUE(state.databases.PAFAtivo) << "start-up goes on";
        EXPECT_EQ(dailySummaries_, 0);
    }
}

// Point of sale and counter use SQLite only here; the back office's engine comes from Tipo.
INSTANTIATE_TEST_SUITE_P(Sqlite, InterbaseStartUpTest, ::testing::Values(Engine::Sqlite), test::EngineName{});

// A SQL Server back office (Tipo=MSSQL) reached through ODBC, beside a SQLite
// point of sale and counter: the alias named by Caminho, the user of
// UsuarioBD, the stored password only with SenhaBD=Sim. The ODBC database is
// on the MariaDB test server, whose user zelvar_mssql has the password
// "Ab;1}" (stored coded as 065098059049125).
class MssqlStartUpTest : public StartUpTest {
protected:
    // Skips before backOffice_ is set when the ODBC database is unavailable; TearDown still runs
    // after a skip and relies on the empty optional to do nothing. Otherwise it saves the alias
    // file, appends [RetaguardaSQL], seeds ECF with NF 417 and creates the zelvar_mssql user for
    // the password case.
    void SetUp() override {
        if (const QString why = test::OdbcTestDatabase::unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        backOffice_.emplace();
        QFile aliases(scratch_.aliasFile());
        ASSERT_TRUE(aliases.open(QIODevice::ReadOnly));
        originalAliases_ = aliases.readAll();
        aliases.close();
        store::Connection setUp(QStringLiteral("Confeccao"), false);
        addAlias(QStringLiteral("RetaguardaSQL"), backOffice_->aliasLines());
        setUp.setAliasFile(scratch_.aliases());
        setUp.setAlias(QStringLiteral("RetaguardaSQL"));
        setUp.setParams({QStringLiteral("USER NAME=root")});
        store::Query::execute(setUp, QStringLiteral("CREATE TABLE ECF (NF INTEGER)"));
        store::Query::execute(setUp, QStringLiteral("INSERT INTO ECF (NF) VALUES (417)"));
        // Dropping first lets CREATE USER succeed even when an earlier run left the user behind.
        store::Query::execute(setUp, QStringLiteral("DROP USER IF EXISTS 'zelvar_mssql'@'%'"));
        store::Query::execute(setUp, QStringLiteral("CREATE USER 'zelvar_mssql'@'%' IDENTIFIED BY 'Ab;1}'"));
        // SELECT on zelvar_odbc is all this user gets, and the password case expects start-up to
        // open and read ECF without any message.
        store::Query::execute(setUp, QStringLiteral("GRANT SELECT ON zelvar_odbc.* TO 'zelvar_mssql'@'%'"));
    }
    // A case may leave the alias file without [RetaguardaSQL] or with a broken one, so the file is
    // restored and the alias re-added before the user is dropped.
    void TearDown() override {
        if (!backOffice_)
            return;
        store::Connection cleanUp(QStringLiteral("Confeccao"), false);
        resetAliases();
        addAlias(QStringLiteral("RetaguardaSQL"), backOffice_->aliasLines());
        cleanUp.setAliasFile(scratch_.aliases());
        cleanUp.setAlias(QStringLiteral("RetaguardaSQL"));
        cleanUp.setParams({QStringLiteral("USER NAME=root")});
        store::Query::execute(cleanUp, QStringLiteral("DROP USER IF EXISTS 'zelvar_mssql'@'%'"));
    }

    void addAlias(const QString& name, const QString& lines) {
        QFile aliases(scratch_.aliasFile());
        ASSERT_TRUE(aliases.open(QIODevice::Append));
        aliases.write((QStringLiteral("\n[%1]\n").arg(name) + lines).toUtf8());
    }
    // Restores the alias file saved in SetUp, which drops every section appended since.
    void resetAliases() {
        QFile aliases(scratch_.aliasFile());
        ASSERT_TRUE(aliases.open(QIODevice::WriteOnly | QIODevice::Truncate));
        aliases.write(originalAliases_);
    }
    // SenhaCriptografada holds the same stored value in every call, so SenhaBD alone decides
    // whether a password parameter is sent.
    void writeMssqlIni(const QString& caminho, const QString& usuario, const QString& senhaBD) {
        writeIni(QStringLiteral("[BDados]\nTipo=MSSQL\nCaminho=%1\nUsuarioBD=%2\nSenhaBD=%3\n"
                                "SenhaCriptografada=065098059049125\n[Dorvak]\nManterOS=Sim\n")
                     .arg(caminho, usuario, senhaBD));
    }

    // Empty when SetUp skipped, which TearDown checks.
    std::optional<test::OdbcTestDatabase> backOffice_;
    QByteArray originalAliases_;
};

TEST_P(MssqlStartUpTest, OpensTheOdbcBackOfficeNamedByCaminhoWithTheStoredPasswordOnlyWhenAsked) {
    // The second password contains ';' and '}', which delimit and quote values in ODBC connection
    // strings, and it must still reach the server intact.
    const struct {
        const char* name;
        const char* usuario;
        const char* senhaBD;
        QStringList params;
    } cases[] = {
        {"root, no password", "root", "Não", {QStringLiteral("USER NAME=root")}},
        {"a user whose password has the connection string's characters",
         "zelvar_mssql",
         "Sim",
         {QStringLiteral("USER NAME=zelvar_mssql"), QStringLiteral("password=Ab;1}")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeMssqlIni(QStringLiteral("RetaguardaSQL"), QString::fromUtf8(c.usuario),
                      QString::fromUtf8(c.senhaBD));
        // ui_ and the counter are cleared because the fixture persists across cases.
        ui_ = {};
        dailySummaries_ = 0;
        AppState state{scratch_.aliases()};
        start(state);
        EXPECT_TRUE(ui_.messages.isEmpty()) << ui_.messages.join(u'|').toStdString();
        EXPECT_TRUE(state.databases.ConfeccaoAtivo);
        EXPECT_EQ(state.NFECF, 417);
        EXPECT_EQ(state.databases.confeccao.alias(), QStringLiteral("RetaguardaSQL"));
        EXPECT_EQ(state.databases.confeccao.params(), c.params);
        EXPECT_EQ(state.databases.confeccao.dialect().name(), QStringLiteral("ODBC"));
        EXPECT_EQ(dailySummaries_, 1);
    }
}

TEST_P(MssqlStartUpTest, AWrongConfigurationSaysWhatIsWrong) {
    // Dereferencing backOffice_ is fine here because the body runs only when SetUp did not skip.
    const QString lines = backOffice_->aliasLines();
    // The first two cases and the last are caught on the configuration before connecting. The rest
    // fail inside the driver, and the driver's text (access denied, missing library, unknown DSN)
    // is expected in the message.
    const struct {
        const char* name;
        const char* caminho;
        const char* usuario;
        const char* senhaBD;
        QString alias;  // the lines of [RetaguardaSQL], empty for none
        QStringList saying;
    } cases[] = {
        {"no alias of that name",
         "RetaguardaSQL",
         "root",
         "Não",
         {},
         {QStringLiteral("Alias \"RetaguardaSQL\" não encontrado em ") + scratch_.aliasFile(),
          QStringLiteral(
              ": para Tipo=MSSQL, acrescente [RetaguardaSQL] ao arquivo de aliases, com DRIVER=ODBC")}},
        {"an empty Caminho",
         "",
         "root",
         "Não",
         lines,
         {QStringLiteral(": para Tipo=MSSQL, Caminho dá o nome do alias da retaguarda")}},
        {"the password not sent (SenhaBD=Não)",
         "RetaguardaSQL",
         "zelvar_mssql",
         "Não",
         lines,
         {QStringLiteral("Falha ao abrir Confeccao (alias RetaguardaSQL)"), QStringLiteral("Access denied")}},
        {"a driver that is not installed",
         "RetaguardaSQL",
         "root",
         "Não",
         QString(lines).replace(test::OdbcTestDatabase::driverLibrary(),
                                QStringLiteral("/nao/existe/libtdsodbc.so")),
         {QStringLiteral("Falha ao abrir Confeccao (alias RetaguardaSQL)"),
          QStringLiteral("/nao/existe/libtdsodbc.so")}},
        {"a data source that is not configured",
         "RetaguardaSQL",
         "root",
         "Não",
         QStringLiteral("DRIVER=ODBC\nODBC DSN=RetaguardaInexistente\n"),
         {QStringLiteral("Falha ao abrir Confeccao (alias RetaguardaSQL)"),
          QStringLiteral("Data source name not found")}},
        {"an alias that names no driver",
         "RetaguardaSQL",
         "root",
         "Não",
         QStringLiteral("DRIVER=ODBC\nDATABASE=zelvar_odbc\n"),
         {QStringLiteral("DRIVER=ODBC pede ODBC DSN=")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the saved alias file and adds [RetaguardaSQL] only when its lines
        // are non-empty, so the first case finds no alias of that name.
        resetAliases();
        if (!c.alias.isEmpty())
            addAlias(QStringLiteral("RetaguardaSQL"), c.alias);
        writeMssqlIni(QString::fromUtf8(c.caminho), QString::fromUtf8(c.usuario),
                      QString::fromUtf8(c.senhaBD));
        ui_ = {};
        dailySummaries_ = 0;
        AppState state{scratch_.aliases()};
        start(state);
        ASSERT_EQ(ui_.messages.size(), 1) << ui_.messages.join(u'|').toStdString();
        const QString& message = ui_.messages[0];
        EXPECT_TRUE(message.startsWith(StartUp::kBackOfficeMessage + QStringLiteral("\r\n\r\nErro: ")))
            << message.toStdString();
        for (const QString& words : c.saying)
            EXPECT_TRUE(message.contains(words)) << message.toStdString();
        EXPECT_FALSE(state.databases.ConfeccaoAtivo);
        // NFECF stays 0 because ECF is read only from a back office that opened.
        EXPECT_EQ(state.NFECF, 0);
        EXPECT_TRUE(state.databases.PAFAtivo) << "start-up goes on";
        EXPECT_EQ(dailySummaries_, 0);
    }
}

// Point of sale and counter use SQLite only; the back office is reached through ODBC.
INSTANTIATE_TEST_SUITE_P(Sqlite, MssqlStartUpTest, ::testing::Values(Engine::Sqlite), test::EngineName{});

}  // namespace
}  // namespace zelvar::app
