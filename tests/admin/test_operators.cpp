/*
 * Tests how operator passwords are stored, checked and changed, and how a login marks the
 * restricted operator. The database tests each open their own TempDb, put rows in through
 * OperatorStore or by raw SQL, and read the password column back to see what was really stored.
 * The tests of checkLoginPassword() and the dummy hash need no database. What the tests do share
 * is the hash cost, set once in initTestCase(), so a test that changes it has to put it back.
 */
#include "admin/operators.h"
#include "admin/passwordhash.h"
#include "admin/session.h"
#include "db/tempdb.h"

#include <sodium.h>

using namespace pbx;

namespace {
// Reads the column directly, so a test sees the stored text and not just the store's verdict on
// it.
QString storedPassword(const QString &name)
{
    return scalarOf("SELECT \"password\" FROM \"operator\" WHERE \"name\" = ?", { name }).toString();
}

// Puts the password in unhashed, a row that addOrReset() doesn't produce. A failing QVERIFY
// returns only from this helper: the failure is recorded, but the calling test runs on.
void insertRaw(const QString &name, const QString &password, const QVariant &laidian = QVariant())
{
    QVERIFY(ExecSql("INSERT INTO \"operator\" (\"name\", \"password\", laidian) VALUES (?, ?, ?)",
                    { name, password, laidian }));
}
} // namespace

class TestOperators : public QObject
{
    Q_OBJECT
private slots:
    // libsodium's lowest limits keep the many hashes in these tests quick.
    void initTestCase() { setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN); }

    // Seven cases, each for a plain and a hashed row, give 14 runs of check(). Both kinds must
    // agree on case, spaces and non-ASCII text, so nothing may be trimmed or folded on either
    // path.
    void check_data()
    {
        QTest::addColumn<bool>("plainRow");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        for (bool plain : { false, true }) {
            const char *kind = plain ? "plain" : "hashed";
            QTest::addRow("%s right", kind) << plain << "s3cret" << "s3cret" << true;
            QTest::addRow("%s wrong", kind) << plain << "s3cret" << "secret" << false;
            QTest::addRow("%s case counts", kind) << plain << "Abc" << "abc" << false;
            QTest::addRow("%s trailing space typed", kind) << plain << "abc " << "abc " << true;
            QTest::addRow("%s trailing space missing", kind) << plain << "abc " << "abc" << false;
            QTest::addRow("%s extra space", kind) << plain << "abc" << "abc " << false;
            QTest::addRow("%s chinese", kind) << plain << "密码1" << "密码1" << true;
        }
    }
    void check()
    {
        QFETCH(bool, plainRow);
        QFETCH(QString, password);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        TempDb t;
        QVERIFY(t.opened);
        OperatorStore store(t.db());
        if (plainRow)
            insertRaw("admin", password, "L1");
        else
            QVERIFY(store.addOrReset("admin", password));

        QVariant laidian;
        QCOMPARE(store.check("admin", typed, &laidian) == OperatorStore::Check::Ok, ok);
        // An unknown name gets the same answer as a wrong password, so the result doesn't tell
        // which names exist.
        QCOMPARE(store.check("nobody", typed), OperatorStore::Check::WrongPassword);
        // Only the raw row was given "L1"; addOrReset() takes no such value.
        if (ok && plainRow)
            QCOMPARE(laidian.toString(), QStringLiteral("L1"));
        // Only a successful login replaces a plain row by its hash.
        QCOMPARE(isPasswordHash(storedPassword("admin")), ok || !plainRow);
    }

    void plainRowIsRehashedAndStillWorks()
    {
        TempDb t;
        QVERIFY(t.opened);
        // The quote in the password would break any SQL statement that had the value pasted into
        // its text.
        insertRaw("前台", "o'k 1");
        OperatorStore store(t.db());
        QCOMPARE(store.check("前台", "o'k 1"), OperatorStore::Check::Ok);
        const QString hash = storedPassword("前台");
        QVERIFY(hash.startsWith("$argon2"));
        QVERIFY(!hash.contains("o'k"));
        QCOMPARE(store.check("前台", "o'k 1"), OperatorStore::Check::Ok);
        // Hashing again would draw a new salt and change the string even for the same password, so
        // equal text proves the row wasn't rewritten.
        QCOMPARE(storedPassword("前台"), hash); // a hashed row is left alone
        QCOMPARE(store.check("前台", "o'k"), OperatorStore::Check::WrongPassword);
        // A stored hash typed as the password is not a way in.
        QCOMPARE(store.check("前台", hash), OperatorStore::Check::WrongPassword);
    }

    // The login's check: one hash whatever the row holds.
    void loginCheck_data()
    {
        QTest::addColumn<int>("row"); // 0: none, 1: hashed, 2: plain
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::newRow("hashed right") << 1 << "s3cret" << true;
        QTest::newRow("hashed wrong") << 1 << "secret" << false;
        QTest::newRow("plain right") << 2 << "s3cret" << true;
        QTest::newRow("plain wrong") << 2 << "secret" << false;
        QTest::newRow("no such operator") << 0 << "s3cret" << false;
        // An empty password must not match the absence of a stored one.
        QTest::newRow("no such operator, nothing typed") << 0 << "" << false;
    }
    void loginCheck()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        // Left without a value for row 0, which stands for a name that has no row.
        std::optional<QString> stored;
        if (row)
            stored = row == 1 ? hashPassword("s3cret") : QStringLiteral("s3cret");
        QString newHash;
        QCOMPARE(checkLoginPassword(stored, typed, &newHash), ok);
        // Only a plain row that matched gets its hash.
        QCOMPARE(!newHash.isEmpty(), ok && row == 2);
        // The new hash must accept the password just typed, or the operator would be locked out
        // once it replaced the plain row.
        if (!newHash.isEmpty())
            QVERIFY(passwordMatches(newHash, typed));
    }

    // A name nobody has is checked against a hash that costs what a new one
    // costs, whatever the cost is set to.
    void dummyHashCostsWhatANewHashCosts()
    {
        // The hash reads "$argon2id$v=19$m=…,t=…,p=…$salt$hash". Sections 0 to 3 end after the
        // cost parameters, so the salt and the digest, which differ from hash to hash, stay out of
        // the comparison.
        const auto cost = [](const QString &hash) { return hash.section('$', 0, 3); };
        const QString dummy = dummyPasswordHash();
        QVERIFY(isPasswordHash(dummy));
        QCOMPARE(cost(dummy), cost(hashPassword("x")));
        // The whole string is equal, salt included, so the dummy is kept between calls and not
        // hashed anew at the same limits.
        QCOMPARE(dummyPasswordHash(), dummy);
        setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN + 1, crypto_pwhash_MEMLIMIT_MIN * 2);
        const QString dearer = dummyPasswordHash();
        QVERIFY(cost(dearer) != cost(dummy));
        QCOMPARE(cost(dearer), cost(hashPassword("x")));
        // Restores the shared limits for the tests that follow, and shows that the dummy follows
        // the cost down as well as up.
        setPasswordHashLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        QCOMPARE(cost(dummyPasswordHash()), cost(dummy));
    }

    void names()
    {
        TempDb t;
        QVERIFY(t.opened);
        OperatorStore store(t.db());
        auto empty = store.names();
        QVERIFY(empty && empty->isEmpty());
        insertRaw("b", "1");
        insertRaw("操作员", "2");
        insertRaw("a", "3");
        // The names come in the order they were inserted; sorted, "a" would be first.
        QCOMPARE(*store.names(), (QStringList { "b", "操作员", "a" }));
        // Without the table the query itself fails. names() must then return no list at all,
        // unlike the empty list above, and check() must say Failed and not blame the password.
        QVERIFY(ExecSql("DROP TABLE \"operator\""));
        QVERIFY(!store.names());
        QCOMPARE(store.check("a", "3"), OperatorStore::Check::Failed);
    }

    void setPassword()
    {
        TempDb t;
        QVERIFY(t.opened);
        OperatorStore store(t.db());
        QVERIFY(store.addOrReset("admin", "old"));
        QVERIFY(!store.setPassword("admin", ""));
        QCOMPARE(store.check("admin", "old"), OperatorStore::Check::Ok);
        // setPassword() changes existing operators only; an unknown name is refused and not added.
        QVERIFY(!store.setPassword("ghost", "new"));
        QVERIFY(store.setPassword("admin", "new"));
        QCOMPARE(store.check("admin", "old"), OperatorStore::Check::WrongPassword);
        QCOMPARE(store.check("admin", "new"), OperatorStore::Check::Ok);
    }

    void addOrReset()
    {
        TempDb t;
        QVERIFY(t.opened);
        QVERIFY(addOrResetOperator(t.db(), "admin", "one"));
        QVERIFY(addOrResetOperator(t.db(), "admin", "two"));
        // The second call replaced the password in the existing row and added none.
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM \"operator\"").toInt(), 1);
        OperatorStore store(t.db());
        QCOMPARE(store.check("admin", "one"), OperatorStore::Check::WrongPassword);
        QCOMPARE(store.check("admin", "two"), OperatorStore::Check::Ok);
        QVERIFY(!addOrResetOperator(t.db(), "", "x"));
        QVERIFY(!addOrResetOperator(t.db(), "  ", "x"));
        QVERIFY(!addOrResetOperator(t.db(), "clerk", ""));
        // The three refused calls, with an empty name, a blank name and an empty password, left no
        // row behind.
        QCOMPARE(scalarOf("SELECT COUNT(*) FROM \"operator\"").toInt(), 1);
    }

    void restrictedOperator()
    {
        LoginState s;
        QVERIFY(!s.isLoggedIn() && !s.isRestricted());
        s.set("操作员", "操作员", QVariant());
        QVERIFY(s.isLoggedIn() && s.isRestricted());
        // A second set() without clear() must replace the restricted flag along with the name.
        s.set("admin", "admin", "x");
        QVERIFY(!s.isRestricted());
        s.clear();
        QVERIFY(!s.isLoggedIn());
    }
};

QTEST_GUILESS_MAIN(TestOperators)
#include "test_operators.moc"
