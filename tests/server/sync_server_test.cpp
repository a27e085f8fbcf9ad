// The reference server spoken to by the runtime's own HTTP client, on both stores: first and
// incremental synchronisations, uploads stored once and acknowledged after the commit, the logon
// gate, requests without a logon, and hostile input that must change nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "data/compression.h"
#include "data/http_client.h"
#include "server_fixture.h"
#include "storage/lz_coder.h"

namespace {

// Returns every byte unchanged. A file that cannot be opened reads as an empty string, so a test
// that looks for the absence of a text should first check that something is there.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test runs once per store, with a server, folder and database of its own, so no test sees
// the rows or sessions of another.
class SyncServerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        std::string name = std::string("server_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The name of a parameterised test ends in "/sqlite" or "/postgres". It becomes part of a
        // folder name, so the slash has to go.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        std::string address;
        if (std::string(GetParam()) == "postgres") {
            std::string database;
            // PostgreSQL folds the unquoted name in CREATE DATABASE to lower case but takes dbname
            // in the address literally. Without this the new database would not be found.
            for (char c : name) database += (char)tolower((unsigned char)c);
            // PostgreSQL cuts identifiers at 63 bytes, while the address would keep the full name.
            // Cutting at 60 keeps both the same; test names must differ within that length, since
            // each call drops the database it names.
            address = PostgresAddress(database.substr(0, 60));
            // Skipping leaves SetUp here and the test body does not run, so server_ may stay null.
            if (address.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
        }
        // For SQLite the address is still empty, and the server then places its database in its
        // own folder.
        server_ = std::make_unique<TestServer>(name, address);
        ASSERT_TRUE(server_->started);
    }
    std::unique_ptr<TestDevice> Device(const std::string& name, const std::string& app = "shop")
    {
        // Builds the device's folder name from the last part of the server's: a server folder
        // ending in /abc and the name "first" give abc_first. Devices of different tests therefore
        // do not share a folder.
        return std::make_unique<TestDevice>(server_->Port(), app, server_->folder.substr(server_->folder.rfind('/') + 1) + "_" + name);
    }
    Store* store() { return server_->store(); }
    std::unique_ptr<TestServer> server_;
};

// Gives the stored form of a row, fields separated by tabs, or "(none)" when the key is absent. It
// looks at the key alone, so the key must be unique across tables.
std::string RowLine(Store* store, const std::string& key)
{
    return StoreValue(store, "SELECT line FROM app_rows WHERE rkey = $1", {StoreBlob(key)}, "(none)");
}

// Pairs "name;stamp;" of a file-list reply.
std::vector<std::string> ListedNames(const std::string& reply)
{
    std::vector<std::string> names;
    size_t start = 0;
    // Each round takes a name and steps over its stamp: "a;1;b;2;" gives a, then b. An unfinished
    // last pair ends the loop, though its name still counts if its own semicolon is there.
    while (start < reply.size()) {
        size_t semicolon = reply.find(';', start);
        if (semicolon == std::string::npos) break;
        names.push_back(reply.substr(start, semicolon - start));
        size_t next = reply.find(';', semicolon + 1);
        if (next == std::string::npos) break;
        start = next + 1;
    }
    return names;
}

// For "a;1;b;2;" and the name b this gives 2, and "" for a name not listed. It takes the first
// match of name plus semicolon, so no listed name may end with another one.
std::string StampOf(const std::string& reply, const std::string& name)
{
    size_t at = reply.find(name + ";");
    if (at == std::string::npos) return "";
    size_t begin = at + name.size() + 1;
    return reply.substr(begin, reply.find(';', begin) - begin);
}

// The file list a device sends after a sync: every file and table with the stamp it received.
std::string DeviceList(const std::string& previousReply, const std::vector<std::string>& names)
{
    std::string body = "A=FL&D=";
    // One line per name, its line end escaped because the list travels as a form field: stamp 12
    // gives "12,products%0D%0A". A name missing from the earlier reply goes out with an empty
    // stamp.
    for (const std::string& name : names) body += StampOf(previousReply, name) + "," + name + "%0D%0A";
    return body;
}

// Walks through a whole sync in the order of a device: logon, changes to upload, file list,
// downloads, schema, logoff. The later tests use parts of this sequence.
TEST_P(SyncServerTest, FirstSyncOfAnEmptyDeviceBringsEveryFileAndTable)
{
    auto device = Device("first");
    // The capital letter is deliberate: the session still belongs to "anna", as the devices row at
    // the end shows.
    Reply logon = device->Logon("Anna", "s3cret+&=?");
    ASSERT_EQ(logon.body, "Login Success\r\n");
    EXPECT_EQ(std::string(device->ctx()->data.http.cookie).rfind("LSID=", 0), 0u);

    Reply changes = device->Get("lsync.asp?A=M");
    // Only orders has an upload statement in tables.ini, so there is a single line.
    EXPECT_EQ(changes.body, "LDBC:orders:select id, customer, qty from orders where sent = 0\r\n");

    Reply list = device->Post("lsync.asp", "A=FL&D=");
    // An empty device gets everything listed, orders included although it has no rows yet.
    EXPECT_EQ(ListedNames(list.body), (std::vector<std::string>{"big.htm", "home.frm", "orders", "products"}));

    std::string data;
    int packed = 0;
    ASSERT_TRUE(device->Download("big.htm", &data, &packed));
    EXPECT_EQ(data, ReadFile(server_->folder + "/app/files/big.htm"));
    EXPECT_EQ(packed, 1);
    ASSERT_TRUE(device->Download("home.frm", &data, &packed));
    EXPECT_EQ(data, "<TITLE VALUE='Home'>\n  Welcome\n");
    EXPECT_EQ(packed, 0);
    ASSERT_TRUE(device->Download("products", &data));
    // Rows arrive in key order, not in the order of the import, which had tea first.
    EXPECT_EQ(data, "cof\tCoffee beans\ntea\tGreen tea\n");

    Reply schema = device->Get("lsync.asp?A=DS&D=products");
    // The schema must record the very stamp that the list gave. The device stores it in lsyncTlist
    // and sends it back at its next sync, which is how the server knows what it holds.
    std::string mark = StampOf(list.body, "products");
    EXPECT_EQ(schema.body,
              "LDBE:create table if not exists products (code varchar(10), name varchar(40), primary key (code))\r\n"
              "LDBE:delete from products\r\n"
              "LDBE:copy or replace products from 'sync.tmp'\r\n"
              "LDBE:delete from lsyncTlist where lower(tblname) = 'products'\r\n"
              "LDBE:insert into lsyncTlist (tblname, lastupdate) values ('products', '" + mark + "')\r\n");

    // No order of anna's yet: an empty transfer file, and no load in the schema.
    ASSERT_TRUE(device->Download("orders", &data, &packed));
    EXPECT_EQ(data, "");
    // An empty table still travels as a transfer header with size 0, so it counts as compressed.
    EXPECT_EQ(packed, 1);
    schema = device->Get("lsync.asp?A=DS&D=orders");
    // The column sent comes from the "local" line: it exists in the device's table but is not part
    // of the rows transferred.
    EXPECT_NE(schema.body.find("create table if not exists orders (id varchar(20), customer varchar(60), qty int, "
                               "owner varchar(20), sent int, primary key (id))"),
              std::string::npos);
    EXPECT_EQ(schema.body.find("copy"), std::string::npos);

    device->Get("lsync.asp?A=LO");
    // The logoff is what completes a sync: it is counted for the device, and no active session
    // remains.
    EXPECT_EQ(StoreValue(store(), "SELECT syncs FROM devices WHERE username = 'anna'", {}), "1");
    EXPECT_EQ(CountRows(store(), "sessions WHERE active = 1"), 0);
}

TEST_P(SyncServerTest, IncrementalSyncSendsOnlyWhatChanged)
{
    auto device = Device("incremental");
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    Reply first = device->Post("lsync.asp", "A=FL&D=");
    std::vector<std::string> all = {"big.htm", "home.frm", "orders", "products"};
    device->Get("lsync.asp?A=LO");

    // Nothing new: the empty reply the client reads as "No New Updates."
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    // Sends back the stamps of the first reply, as a device that completed that sync would.
    Reply again = device->Post("lsync.asp", DeviceList(first.body, all));
    EXPECT_EQ(again.body, "");
    device->Get("lsync.asp?A=LO");

    // One new product and a changed file: only those two come.
    int64_t rows = 0;
    std::string message;
    ASSERT_TRUE(ImportTableData(store(), "shop", "products", "coc\tCocoa\n", "", &rows, &message)) << message;
    // The temporary stream is closed at the end of this statement, so the new text is on disk
    // before the application is published again.
    std::ofstream(server_->folder + "/app/files/home.frm") << "<TITLE VALUE='Home'>\n  Welcome back\n";
    ASSERT_TRUE(PublishApplication(store(), ServerSettings{}, "shop", server_->folder + "/app", &message)) << message;

    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    // The first reply's stamps are still right, because the sync in between brought nothing.
    Reply changed = device->Post("lsync.asp", DeviceList(first.body, all));
    EXPECT_EQ(ListedNames(changed.body), (std::vector<std::string>{"home.frm", "products"}));
    EXPECT_NE(StampOf(changed.body, "home.frm"), StampOf(first.body, "home.frm"));
    std::string data;
    ASSERT_TRUE(device->Download("products", &data));
    // The two older products stay at home: only rows newer than the device's stamp are sent.
    EXPECT_EQ(data, "coc\tCocoa\n");
    Reply schema = device->Get("lsync.asp?A=DS&D=products");
    // The full delete belongs to a first load. Here it would wipe the rows that the device keeps
    // and that are not sent again.
    EXPECT_EQ(schema.body.find("delete from products\r\n"), std::string::npos);
    EXPECT_NE(schema.body.find("copy or replace products from 'sync.tmp'"), std::string::npos);
    EXPECT_NE(schema.body.find("values ('products', '" + StampOf(changed.body, "products") + "')"), std::string::npos);
}

TEST_P(SyncServerTest, RemovedRowsAreDeletedOnDevicesThatHoldThem)
{
    auto device = Device("removed");
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    Reply first = device->Post("lsync.asp", "A=FL&D=");
    device->Get("lsync.asp?A=LO");
    int64_t removed = 0;
    std::string message;
    // A key given twice and an unknown key with a quote in it must do no harm: of the three, only
    // one row is removed.
    ASSERT_TRUE(RemoveTableRows(store(), "shop", "products", {"tea", "O'Neil", "tea"}, &removed, &message)) << message;
    EXPECT_EQ(removed, 1);
    // A table that the application does not declare is an error, not a removal of zero rows.
    EXPECT_FALSE(RemoveTableRows(store(), "shop", "nothing", {"tea"}, &removed, &message));

    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    Reply list = device->Post("lsync.asp", DeviceList(first.body, {"big.htm", "home.frm", "orders", "products"}));
    EXPECT_EQ(ListedNames(list.body), (std::vector<std::string>{"products"}));
    std::string data;
    ASSERT_TRUE(device->Download("products", &data));
    // A removal has no row to send, so the download is empty and the schema carries the delete
    // statement instead.
    EXPECT_EQ(data, "");
    Reply schema = device->Get("lsync.asp?A=DS&D=products");
    EXPECT_NE(schema.body.find("LDBE:delete from products where code = 'tea'\r\n"), std::string::npos) << schema.body;
    EXPECT_EQ(schema.body.find("copy"), std::string::npos);

    // A new device never hears of the removed row.
    auto fresh = Device("removed_fresh");
    ASSERT_EQ(fresh->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    fresh->Post("lsync.asp", "A=FL&D=");
    ASSERT_TRUE(fresh->Download("products", &data));
    EXPECT_EQ(data, "cof\tCoffee beans\n");
}

TEST_P(SyncServerTest, UploadedRowsAreStoredOnceAndAcknowledgedAfterTheCommit)
{
    auto device = Device("upload");
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    // These values are escaped as a device sends them. The doubled backslash stands for one, \n
    // for a line end, and a backslash before byte 253 makes that byte part of the value instead of
    // a separator. The tab goes out raw.
    std::string rows = UploadText({{"id", "customer", "qty"},
                                   {"a-1", "Smith \\\\ Sons", "2"},
                                   {"a-2", "two\\nlines \\\xfd tab\t", "5"}});
    std::string reply;
    ASSERT_EQ(device->Upload("orders", rows, &reply), 1);
    // The acknowledgement is the "ack" line of tables.ini with %keys replaced by the keys stored.
    // It sets sent to null, so the device's upload query, which asks for sent = 0, no longer finds
    // these rows.
    EXPECT_EQ(reply, "LDBE:update orders set sent = null where id in ('a-1','a-2')\r\n");
    EXPECT_EQ(CountRows(store(), "app_rows WHERE tbl = 'orders'"), 2);
    // Remembers the application's change counter. A row written again would get a higher seq than
    // this, which the check after the second upload would find.
    std::string mark = StoreValue(store(), "SELECT seq FROM app_seq WHERE app = 'shop'", {});

    // The reply was lost: the device sends the same rows again. Stored once, acknowledged again,
    // and no new change for the other devices to fetch.
    ASSERT_EQ(device->Upload("orders", rows, &reply), 1);
    EXPECT_EQ(reply, "LDBE:update orders set sent = null where id in ('a-1','a-2')\r\n");
    EXPECT_EQ(CountRows(store(), "app_rows WHERE tbl = 'orders'"), 2);
    EXPECT_EQ(CountRows(store(), ("app_rows WHERE tbl = 'orders' AND seq > " + mark).c_str()), 0);

    // The owner column is the uploading user's, whatever the device sent; values keep their bytes.
    Reply list = device->Post("lsync.asp", "A=FL&D=");
    std::string data;
    ASSERT_TRUE(device->Download("orders", &data));
    // On the way down the tab is escaped, as it separates fields here, while byte 253 needs no
    // escape any more. The owner is added as the fourth field.
    EXPECT_EQ(data, "a-1\tSmith \\\\ Sons\t2\tanna\na-2\ttwo\\nlines \xfd tab\\t\t5\tanna\n");

    // Bert neither receives anna's orders nor overwrites them.
    auto other = Device("other");
    ASSERT_EQ(other->Logon("bert", "").body, "Login Success\r\n");
    other->Post("lsync.asp", "A=FL&D=");
    ASSERT_TRUE(other->Download("orders", &data));
    EXPECT_EQ(data, "");
    // The exchange itself succeeds, but the reply is empty: a row that was not taken must not be
    // acknowledged, or the device would mark it as sent.
    ASSERT_EQ(other->Upload("orders", UploadText({{"id", "customer", "qty"}, {"a-1", "Taken", "9"}}), &reply), 1);
    EXPECT_EQ(reply, "");
    // Bert's upload used the key of a row that belongs to anna, and the row is still hers.
    EXPECT_EQ(StoreValue(store(), "SELECT owner FROM app_rows WHERE rkey = $1", {StoreBlob("a-1")}), "anna");
}

TEST_P(SyncServerTest, CompressedAndPlainValueUploadsAreRestored)
{
    // One device is used throughout; the kind of upload is chosen by the script name alone.
    auto device = Device("forms");
    // The ".jsp" kind: values carry no escapes and the byte 252 stands for a line end.
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?", "lsync.jsp").body, "Login Success\r\n");
    std::string reply;
    ASSERT_EQ(device->Upload("orders", UploadText({{"id", "customer"}, {"j-1", "back\\slash\xfcnext"}}), &reply, "lupld.jsp"), 1);
    // The backslash was an ordinary character, so it is stored doubled, and byte 252 is stored as
    // \n. The column qty was not uploaded and stays empty, hence the two tabs before the owner.
    EXPECT_EQ(RowLine(store(), "j-1"), "j-1\tback\\\\slash\\nnext\t\tanna");

    // A compressed upload (what the client sends above its compression threshold).
    std::string plain = UploadText({{"id", "customer", "qty"}, {"z-1", std::string(3000, 'x'), "1"}});
    std::vector<unsigned char> stream;
    ASSERT_EQ(LzEncodeMemory((const unsigned char*)plain.data(), (uint32_t)plain.size(), &stream), LZ_OK);
    unsigned char header[kTransferHeaderSize];
    // The header announces the unpacked size, here 16 bytes for the names line and 3006 for the
    // row, 3022 in all.
    MakeTransferHeader(header, "sync.tmp", (uint32_t)plain.size());
    std::string packed = std::string((const char*)header, sizeof header) + std::string(stream.begin(), stream.end());
    ASSERT_EQ(device->Upload("orders", packed, &reply, "lupld.jsp"), 1);
    EXPECT_EQ(reply, "LDBE:update orders set sent = null where id in ('z-1')\r\n");
    EXPECT_EQ(RowLine(store(), "z-1"),
              "z-1\t" + std::string(3000, 'x') + "\t1\tanna");

    // Any other file is kept per user; sending it again replaces it.
    ASSERT_EQ(device->Upload("sig 1.sig", "first", &reply, "lupld.jsp"), 1);
    ASSERT_EQ(device->Upload("sig 1.sig", "second", &reply, "lupld.jsp"), 1);
    EXPECT_EQ(StoreValue(store(), "SELECT content FROM uploads WHERE username = 'anna' AND name = 'sig 1.sig'", {}), "second");
}

// One logon attempt and the exact answer to it. The answer's first letter also tells the test
// whether the logon should succeed: L for success, * for an error.
struct LogonCase {
    const char* id;
    const char* user;
    const char* password;
    const char* body;
};

const LogonCase kLogonCases[] = {
    {"logon-1", "anna", "s3cret+&=?", "Login Success\r\n"},
    {"logon-2", "ANNA", "s3cret+&=?", "Login Success\r\n"},   // user ids ignore case
    {"logon-3", "anna", "S3CRET+&=?", "*ERRORInvalid Uid/Pwd."},   // passwords do not
    {"logon-4", "anna", "", "*ERRORInvalid Uid/Pwd."},
    {"logon-5", "nobody", "", "*ERRORInvalid Uid/Pwd."},
    {"logon-6", "", "", "*ERRORInvalid Uid/Pwd."},
    {"logon-7", "bert", "", "Login Success\r\n"},
};

TEST_P(SyncServerTest, LogonGateAnswersAndKeepsNoSecret)
{
    for (const LogonCase& c : kLogonCases) {
        // A new device for each case, so no cookie from an earlier success can influence the
        // answer.
        auto device = Device(c.id);
        Reply reply = device->Logon(c.user, c.password);
        EXPECT_EQ(reply.body, c.body) << c.id;
        // A cookie is handed out exactly when the logon succeeds; a refused logon leaves the
        // device without one.
        EXPECT_EQ(device->ctx()->data.http.cookie[0] != 0, c.body[0] == 'L') << c.id;
        if (c.body[0] != 'L') continue;
        // The store holds neither the password nor the cookie value.
        std::string cookie = device->ctx()->data.http.cookie + 5;
        // The search uses the value after "LSID=", as the device holds it. No session may be found
        // by it, since a copy of the store would otherwise be enough to take over a session.
        EXPECT_EQ(CountRows(store(), "sessions WHERE token = '" + cookie + "'"), 0) << c.id;
    }
    std::string hash = StoreValue(store(), "SELECT hash FROM users WHERE name = 'anna'", {});
    // The stored text starts with the name of its method, Argon2id, and does not contain the
    // password.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(hash.find("s3cret"), std::string::npos);
    std::string log = ReadFile(server_->logFile);
    // Checked first, because a missing log would read as an empty string and pass the two checks
    // below.
    EXPECT_NE(log.find("logon anna"), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("LSID"), std::string::npos);
}

TEST_P(SyncServerTest, TheNextLogonOfADeviceStillNeedsItsPassword)
{
    auto device = Device("again");
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    device->Get("lsync.asp?A=LO");
    // Kept for later: the logons that follow replace the cookie in the device's context.
    std::string ended = device->ctx()->data.http.cookie;
    // The ended session serves nothing.
    EXPECT_EQ(device->Post("lsync.asp", "A=FL&D=").body, "*ERRORPlease log on again.");

    // The device sends its cookie with the next logon: a wrong password is still refused.
    EXPECT_EQ(device->Logon("anna", "wrong").body, "*ERRORInvalid Uid/Pwd.");
    // The cookie of one user does not stand in the way of another who logs on from the same
    // device.
    EXPECT_EQ(device->Logon("bert", "").body, "Login Success\r\n");
    // Puts anna's ended cookie back after bert's logon replaced it, so that her next logon arrives
    // with it.
    strcpy(device->ctx()->data.http.cookie, ended.c_str());
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    // A logon starts a new session with a new cookie; the ended one is not brought back to life.
    EXPECT_NE(std::string(device->ctx()->data.http.cookie), ended);
    std::string renewed = device->ctx()->data.http.cookie;
    EXPECT_NE(device->Post("lsync.asp", "A=FL&D=").body.find("products;"), std::string::npos);

    // After a new password the old one fails, with or without the cookie.
    std::string message;
    ServerSettings settings;
    // The same cheap hashing as in the fixture, to keep the test quick.
    settings.kdfOps = 1;
    settings.kdfMemory = 8 << 20;
    ASSERT_TRUE(SetUserPassword(store(), settings, "shop", "anna", "new one", &message));
    EXPECT_EQ(device->Logon("anna", "s3cret+&=?").body, "*ERRORInvalid Uid/Pwd.");
    // Sends the cookie of her last good session along with the old password, which must not help
    // either.
    strcpy(device->ctx()->data.http.cookie, renewed.c_str());
    EXPECT_EQ(device->Logon("anna", "s3cret+&=?").body, "*ERRORInvalid Uid/Pwd.");
    EXPECT_EQ(device->Logon("anna", "new one").body, "Login Success\r\n");
    std::string log = ReadFile(server_->logFile);
    EXPECT_NE(log.find("logon anna (again)"), std::string::npos);
}

TEST_P(SyncServerTest, ADeviceKilledMidSyncGetsEverythingAgainAndNothingTwice)
{
    auto device = Device("killed");
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    Reply first = device->Post("lsync.asp", "A=FL&D=");
    device->Get("lsync.asp?A=LO");
    std::vector<std::string> all = {"big.htm", "home.frm", "orders", "products"};
    int64_t rows = 0;
    std::string message;
    ASSERT_TRUE(ImportTableData(store(), "shop", "products", "coc\tCocoa\n", "", &rows, &message)) << message;

    // Killed after the download, before the schema set the new mark: the device still holds the
    // old mark, so the next sync brings the same rows again (loaded with "copy or replace").
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    // The list and the download follow, but the schema is left out on purpose. The device would
    // store the new stamp only while running the schema, so it still holds the old one.
    Reply list = device->Post("lsync.asp", DeviceList(first.body, all));
    std::string data;
    ASSERT_TRUE(device->Download("products", &data));
    EXPECT_EQ(data, "coc\tCocoa\n");
    // A new context stands for the device after its restart: it has no cookie and has to log on,
    // but it sends the same old stamps.
    auto again = Device("killed_again");
    ASSERT_EQ(again->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    Reply retry = again->Post("lsync.asp", DeviceList(first.body, all));
    EXPECT_EQ(ListedNames(retry.body), (std::vector<std::string>{"products"}));
    ASSERT_TRUE(again->Download("products", &data));
    EXPECT_EQ(data, "coc\tCocoa\n");
    // Loading with "copy or replace" is what makes the repetition harmless, since a row that is
    // already there is overwritten by key.
    EXPECT_NE(again->Get("lsync.asp?A=DS&D=products").body.find("copy or replace products"), std::string::npos);

    // Killed during an upload whose rows were committed: sent again, stored once.
    std::string reply;
    std::string order = UploadText({{"id", "customer", "qty"}, {"k-1", "Kim", "1"}});
    ASSERT_EQ(again->Upload("orders", order, &reply), 1);
    // Logs on again without a logoff in between, as a device does whose sync was cut short.
    ASSERT_EQ(again->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    ASSERT_EQ(again->Upload("orders", order, &reply), 1);
    // The second upload carried the same key and the same values, so it added no row.
    EXPECT_EQ(CountRows(store(), "app_rows WHERE tbl = 'orders'"), 1);
}

TEST_P(SyncServerTest, AnUploadOnlyTableThatStartsSendingSendsItsRows)
{
    std::string message;
    std::string tables = server_->folder + "/app/tables.ini";
    // Appending leaves the other tables untouched; the leading line break separates the new
    // section from the one before it. The stream closes at the end of the statement, before the
    // publishing reads the file.
    std::ofstream(tables, std::ios::app) << "\n[notes]\ncolumns = id varchar(10), text varchar(80)\nkey = id\ndownload = none\n"
                                            "upload = select id, text from notes\n";
    ASSERT_TRUE(PublishApplication(store(), ServerSettings{}, "shop", server_->folder + "/app", &message)) << message;
    auto device = Device("notes");
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    Reply first = device->Post("lsync.asp", "A=FL&D=");
    std::string reply;
    ASSERT_EQ(device->Upload("notes", UploadText({{"id", "text"}, {"n-1", "a note"}}), &reply), 1);
    std::string data;
    ASSERT_TRUE(device->Download("notes", &data));
    // With "download = none" the stored note is not sent, not even to the device that uploaded it.
    EXPECT_EQ(data, "");
    device->Get("lsync.asp?A=LO");

    std::string text = ReadFile(tables);
    // The last match is the one in the notes section, which was appended at the end. 15 is the
    // length of "download = none".
    text.replace(text.rfind("download = none"), 15, "download = all");
    std::ofstream(tables) << text;
    ASSERT_TRUE(PublishApplication(store(), ServerSettings{}, "shop", server_->folder + "/app", &message)) << message;
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    Reply list = device->Post("lsync.asp", DeviceList(first.body, {"big.htm", "home.frm", "notes", "orders", "products"}));
    // Publishing the new setting is enough to list the table, although its row was stored while
    // nothing was sent. The other tables and files are unchanged and stay out.
    EXPECT_EQ(ListedNames(list.body), (std::vector<std::string>{"notes"}));
    ASSERT_TRUE(device->Download("notes", &data));
    EXPECT_EQ(data, "n-1\ta note\n");
}

struct RefusedCase {
    const char* id;
    // 1 sends the body with POST; 0 sends a GET, and the body is not used.
    int post;
    const char* path;
    const char* body;
    const char* reply;   // body expected, or "" for a refused exchange (not "200 OK")
};

// Without a logon (no cookie, or a made-up one) nothing is served and nothing is changed.
const RefusedCase kNoLogonCases[] = {
    {"nolog-1", 0, "lsync.asp?A=M", "", ""},
    {"nolog-2", 1, "lsync.asp", "A=FL&D=", "*ERRORPlease log on again."},
    {"nolog-3", 0, "lsync.asp?A=DN&D=products", "", ""},
    {"nolog-4", 0, "lsync.asp?A=DS&D=products", "", "*ERRORPlease log on again."},
    {"nolog-5", 0, "lsync.asp?A=XX", "", ""},
    {"nolog-6", 0, "lupld.asp?A=M", "", ""},
};

TEST_P(SyncServerTest, RequestsWithoutALogonAreRefused)
{
    // The first round sends no cookie at all, the second a made-up one of the usual form. Both
    // must get the same answers.
    for (int forged = 0; forged < 2; forged++) {
        for (const RefusedCase& c : kNoLogonCases) {
            auto device = Device(c.id + std::to_string(forged));
            if (forged) strcpy(device->ctx()->data.http.cookie, "LSID=0123456789abcdef0123456789abcdef0123456789abcdef");
            Reply reply = c.post ? device->Post(c.path, c.body) : device->Get(c.path);
            if (*c.reply) EXPECT_EQ(reply.body, c.reply) << c.id;
            else EXPECT_EQ(reply.length, 0) << c.id << " " << reply.body;
            std::string answer;
            // The upload is tried after every refused request, so a request that opened a session
            // by mistake would show up here.
            EXPECT_EQ(device->Upload("orders", UploadText({{"id"}, {"x"}}), &answer), 0) << c.id;
        }
    }
    // Twelve upload attempts were made by now, and neither a row nor a file may remain from them.
    EXPECT_EQ(CountRows(store(), "app_rows WHERE tbl = 'orders'"), 0);
    EXPECT_EQ(CountRows(store(), "uploads"), 0);
}

// Raw requests a broken or hostile peer might send.
std::string RawExchange(int port, const std::string& request)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, (sockaddr*)&address, sizeof address) != 0) {
        close(fd);
        return "";
    }
    // Much longer than the server's own read timeout of one second, so a slow refusal still
    // arrives, while a server that never answers fails the test instead of hanging it.
    timeval timeout{15, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The server may refuse and close while a large body is still being sent. Without
    // MSG_NOSIGNAL, writing to the closed connection would end the whole test program with
    // SIGPIPE.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char buffer[4096];
    // Reading ends when the server closes the connection, or on an error or timeout. Whatever
    // arrived before that is returned.
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, n);
    close(fd);
    return reply;
}

struct HostileCase {
    const char* id;
    std::string request;   // "%COOKIE%" stands for a logged-on device's cookie
    const char* status;    // expected status line start
    const char* body;      // text the reply must contain ("" for any)
};

// The blank line that ends the header is left to the caller: the GET cases add "\r\n" themselves,
// while the POST cases bring it at the end of extra.
std::string Head(const char* method, const std::string& target, const std::string& extra = "")
{
    return std::string(method) + " " + target + " HTTP/1.0\r\nCookie: %COOKIE%\r\nConnection: Close\r\n" + extra;
}

TEST_P(SyncServerTest, BadInputGetsAClearErrorAndChangesNothing)
{
    auto device = Device("hostile");
    ASSERT_EQ(device->Logon("anna", "s3cret+&=?").body, "Login Success\r\n");
    device->Post("lsync.asp", "A=FL&D=");
    std::string cookie = device->ctx()->data.http.cookie;
    std::string boundary = "-------------------------7d32511a3010c";
    // Builds an upload of one file as a multipart form. An empty lengthText gives the true
    // Content-Length; any other text replaces it, as in bad-9, which announces 9999 bytes and
    // sends far fewer.
    auto multipart = [&](const std::string& name, const std::string& data, const std::string& lengthText) {
        std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"A\"\r\n\r\nU\r\n--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"F\"; filename=\"" + name +
                           "\"\r\nContent-Type: text/plain\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
        std::string length = lengthText.empty() ? std::to_string(body.size()) : lengthText;
        return Head("POST", "/shop/lupld.asp",
                    "Content-Type: multipart/form-data; boundary=" + boundary + "\r\nContent-Length: " + length + "\r\n\r\n") + body;
    };
    // 2 MiB, twice the upload limit that the fixture sets, so bad-13 has to be refused for its
    // size.
    std::string huge(2 << 20, 'x');
    // In bad-9 the literal is split after \xfd, because the 1 would otherwise be read as part of
    // the hex escape. In bad-14 the bytes after lZ fill the size field with ff, which announces
    // 4294967295 bytes of unpacked data.
    const HostileCase cases[] = {
        {"bad-1", Head("GET", "/shop/lsync.asp?A=DN&D=../server.db") + "\r\n", "HTTP/1.1 404", ""},
        {"bad-2", Head("GET", "/shop/lsync.asp?A=DN&D=products'%20or%20'1'='1") + "\r\n", "HTTP/1.1 404", ""},
        {"bad-3", Head("GET", "/shop/lsync.asp?A=DS&D=products;drop%20table%20users") + "\r\n", "HTTP/1.1 200", "*ERRORUnknown table."},
        {"bad-4", Head("GET", "/shop/lsync.asp?A=RM&D=orders") + "\r\n", "HTTP/1.1 400", "*ERRORUnknown request."},
        {"bad-5", Head("GET", "/../etc/passwd") + "\r\n", "HTTP/1.1 404", ""},
        {"bad-6", Head("GET", "/shop/../shop/lsync.asp?A=M") + "\r\n", "HTTP/1.1 404", ""},
        {"bad-7", Head("GET", "/sh%27op/lsync.asp?A=M") + "\r\n", "HTTP/1.1 404", ""},
        // A body shorter than its Content-Length: the server gives up and stores nothing.
        {"bad-8", Head("POST", "/shop/lsync.asp", "Content-Length: 500\r\n\r\n") + "U=anna&P=s3cret&A=L", "HTTP/1.1 400", ""},
        {"bad-9", multipart("orders", "id\xfdqty\nc-1\xfd" "1", "9999"), "HTTP/1.1 400", ""},
        {"bad-10", Head("POST", "/shop/lsync.asp", "Content-Length: -4\r\n\r\n") + "A=L", "HTTP/1.1 413", ""},
        {"bad-11", multipart("../../etc/cron.d/x", "data", ""), "HTTP/1.1 400", "bad file name"},
        {"bad-12", multipart("orders", "customer\nno key", ""), "HTTP/1.1 400", "key column"},
        {"bad-13", multipart("big.bin", huge, ""), "HTTP/1.1 413", ""},
        {"bad-14", multipart("orders", std::string("lZ") + std::string(24, '\xff') + "garbage", ""), "HTTP/1.1 400", "damaged"},
        {"bad-15", "NONSENSE\r\n\r\n", "HTTP/1.1 400", ""},
    };
    int64_t rowsBefore = CountRows(store(), "app_rows");
    // The change counter is compared as well, since a request could leave the number of rows alone
    // and still record a change.
    std::string seqBefore = StoreValue(store(), "SELECT seq FROM app_seq", {});
    for (const HostileCase& c : cases) {
        std::string request = c.request;
        // The placeholder is 8 characters long, and the cookie put in its place includes "LSID=".
        // The request of bad-15 has no placeholder and goes out as it is.
        size_t at = request.find("%COOKIE%");
        if (at != std::string::npos) request.replace(at, 8, cookie);
        std::string reply = RawExchange(server_->Port(), request);
        // Only the start is compared, so the wording after the status code is free.
        EXPECT_EQ(reply.rfind(c.status, 0), 0u) << c.id << ": " << reply.substr(0, 80);
        // An empty expected text is found in any reply, so those cases check the status alone.
        EXPECT_NE(reply.find(c.body), std::string::npos) << c.id << ": " << reply.substr(0, 200);
    }
    EXPECT_EQ(CountRows(store(), "app_rows"), rowsBefore);
    EXPECT_EQ(CountRows(store(), "uploads"), 0);
    // Still just anna and bert: the SQL in the table names was treated as text.
    EXPECT_EQ(CountRows(store(), "users"), 2);
    EXPECT_EQ(StoreValue(store(), "SELECT seq FROM app_seq", {}), seqBefore);
    // The server still answers.
    EXPECT_EQ(device->Get("news.htm").body, "<TITLE VALUE='News'>\n  Tea is back.\n");
}

// Pages need no logon: neither device has a cookie when it asks for them.
TEST_P(SyncServerTest, PagesComeFromThePublishedApplication)
{
    auto device = Device("pages");
    EXPECT_EQ(device->Get("news.htm").body, "<TITLE VALUE='News'>\n  Tea is back.\n");
    // Page names ignore case, and form fields sent to a page do not change its text.
    EXPECT_EQ(device->Post("NEWS.htm", "customer=Smith&qty=2").body, "<TITLE VALUE='News'>\n  Tea is back.\n");
    EXPECT_EQ(device->Post("forms/order.asp", "customer=Smith").body, "<TITLE VALUE='Thanks'>\n");
    // The table definitions and the bundle files belong to the application but are not pages, so
    // asking for them by path fails.
    EXPECT_EQ(device->Get("tables.ini").length, 0);
    EXPECT_EQ(device->Get("files/home.frm").length, 0);
    Reply missing = device->Get("missing.htm");
    EXPECT_EQ(missing.length, 0);
    // For any status but 200 the client leaves the raw reply in the buffer, which lets the test
    // read the status line.
    EXPECT_EQ(missing.body.rfind("HTTP/1.1 404", 0), 0u);
    // The same server, asked for an application that was not published. Users belong to one
    // application, so anna's correct password is refused there too.
    auto elsewhere = Device("elsewhere", "other");
    EXPECT_EQ(elsewhere->Get("news.htm").length, 0);
    EXPECT_EQ(elsewhere->Logon("anna", "s3cret+&=?").body, "*ERRORInvalid Uid/Pwd.");
}

// SetUp compares the value with "postgres"; any other value runs on SQLite. The same text becomes
// the ending of the test's name, so a new value may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, SyncServerTest, ::testing::Values("sqlite", "postgres"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
