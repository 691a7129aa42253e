// The stand-in directory: short names, verifiers, and the database files.

#include "support/TempRoot.h"

#include "platform/directory/PasswordVerifier.h"
#include "platform/directory/UserDatabase.h"
#include "platform/fs/FileIO.h"
#include "platform/services/directory/ShadowFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform;
using namespace platform::directory;

namespace {

TEST(UserRecord, ShortNamesThatCouldBecomeOtherPathsAreRefused) {
    struct Case {
        const char* name;
        bool valid;
    };
    // A name starts with a letter or an underscore; digits, dashes and single dots may only
    // follow, and two dots in a row are refused even in the middle. The last pair shows the length
    // limit: 26 letters and 6 digits make 32 characters, which pass, and one more digit makes 33,
    // which do not.
    const Case cases[] = {
        {"ada", true},          {"Ada_Lovelace", true}, {"_hxsetupuser", true}, {"a.b-c", true},
        {"", false},            {".", false},           {"..", false},          {".hidden", false},
        {"-dash", false},       {"a/b", false},         {"a..b", false},        {"../etc", false},
        {"a b", false},         {"ädä", false},         {"9lives", false},      {"a\nb", false},
        {"abcdefghijklmnopqrstuvwxyz012345", true},      {"abcdefghijklmnopqrstuvwxyz0123456", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserRecord::isValidShortName(c.name), c.valid) << '"' << c.name << '"';
}

TEST(PasswordVerifier, VerifiesOnlyTheRightPassword) {
    auto verifier = PasswordVerifier::make(Secret("open sesame"));
    ASSERT_TRUE(verifier);
    // rfind with position 0 tests for the prefix alone. "$y$" marks a yescrypt hash, and the test
    // of the two files below searches for the same mark.
    EXPECT_EQ(verifier->rfind("$y$", 0), 0u);
    EXPECT_EQ(verifier->find("open sesame"), std::string::npos);
    EXPECT_TRUE(PasswordVerifier::verify(Secret("open sesame"), *verifier));
    EXPECT_FALSE(PasswordVerifier::verify(Secret("open sesame "), *verifier));
    EXPECT_FALSE(PasswordVerifier::verify(Secret(""), *verifier));
    EXPECT_FALSE(PasswordVerifier::verify(Secret("open sesame"), ""));
    // "*0" is what crypt gives back when it fails. Neither it nor an empty verifier may match a
    // password.
    EXPECT_FALSE(PasswordVerifier::verify(Secret("open sesame"), "*0"));
    // Salted: the same password twice gives two verifiers.
    EXPECT_NE(*verifier, *PasswordVerifier::make(Secret("open sesame")));
    // The length 3 is needed, since a plain C string would end at the NUL and give "a". A password
    // with a NUL inside gets no verifier: code that reads C strings would see only the part before
    // it.
    EXPECT_FALSE(PasswordVerifier::make(Secret(std::string("a\0b", 3))));
}

TEST(UserDatabase, RecordsAndVerifiersLiveInSeparateFiles) {
    testing_support::TempRoot root;
    {
        auto transaction = UserDatabase::begin();
        ASSERT_TRUE(transaction);
        // A database that has no files yet is an empty one, not an error. A damaged file is
        // treated differently, as the last test shows.
        EXPECT_TRUE(transaction->records().empty());
        UserRecord record;
        record.shortName = "ada";
        record.fullName = "Ada";
        record.uid = transaction->nextFreeUID();
        record.passwordVerifier = *PasswordVerifier::make(Secret("pw"));
        // `extra` holds keys that have no field of their own; this one has to come back from the
        // file with its type kept.
        record.extra["kDW"] = false;
        transaction->records().push_back(record);
        ASSERT_TRUE(transaction->commit());
    }
    auto ada = UserDatabase::userWithShortName("ada");
    ASSERT_TRUE(ada);
    EXPECT_EQ(ada->uid, 501u);
    EXPECT_TRUE(PasswordVerifier::verify(Secret("pw"), ada->passwordVerifier));
    EXPECT_EQ(ada->extra.at("kDW"), Value(false));
    // The records' file may not hold the verifier, the shadow file must, and a user read back has
    // it joined to the record again.
    EXPECT_EQ(root.read("/var/lib/arvenel/directory/users.plist").find("$y$"), std::string::npos);
    EXPECT_NE(root.read("/var/lib/arvenel/directory/shadow.plist").find("$y$"), std::string::npos);
    struct stat shadow {};
    ASSERT_EQ(::stat((root / "/var/lib/arvenel/directory/shadow.plist").c_str(), &shadow), 0);
    // The mask drops the file type bits and leaves the permissions: only the owner may read or
    // write the verifiers.
    EXPECT_EQ(shadow.st_mode & 0777, 0600u);
    EXPECT_FALSE(UserDatabase::userWithUID(502));
}

// A store that sees what the records' file holds while it stores the
// verifiers, and can refuse to store them.
class WatchingStore : public VerifierStore {
public:
    explicit WatchingStore(bool refuses) : refuses_(refuses) {}
    // Adds no verifiers to the records that are read while this store is installed; the test looks
    // only at which users there are.
    void fill(std::vector<UserRecord>&) const override {}
    bool write(const std::vector<UserRecord>&, Error* error) const override {
        // Reads the records' file in the middle of the commit, which is the only moment that shows
        // whether the verifiers come first. A missing file reads as empty text.
        recordsWhileStoring = fs::readFile(UserDatabase::usersPath()).value_or("");
        if (refuses_ && error) *error = Error("test", 1, "refused");
        return !refuses_;
    }
    // Mutable because write() is const in the interface but has to keep what it saw.
    mutable std::string recordsWhileStoring;

private:
    bool refuses_;
};

// Gives back the store every other test has.
struct StoreGivenBack {
    // Done in a destructor so that it also happens when a failed ASSERT leaves the test early.
    ~StoreGivenBack() { services::ShadowFile::install(); }
};

// Adds a user named `name` in a transaction of its own; answers its commit's.
bool addUser(const std::string& name, Error* error = nullptr) {
    auto transaction = UserDatabase::begin();
    // When no transaction can be had, the answer is false and `error` is left as it was.
    if (!transaction) return false;
    UserRecord record;
    record.shortName = name;
    record.uid = transaction->nextFreeUID();
    transaction->records().push_back(record);
    return transaction->commit(error);
}

// Verifiers first: the records' new file takes its place only once the
// verifiers are stored, and not at all when they could not be.
TEST(UserDatabase, TheRecordsChangeOnlyAfterTheirVerifiersAreStored) {
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "the store refuses" : "the store stores");
        testing_support::TempRoot root;
        // Added through the usual store, so that there is a records' file with one user to compare
        // with before the watching store goes in.
        ASSERT_TRUE(addUser("ada"));
        const std::string before = root.read("/var/lib/arvenel/directory/users.plist");
        auto store = std::make_shared<WatchingStore>(refuses);
        // Made before the store is swapped, so no way out of the loop body skips the restoring. It
        // is also destroyed before `root`.
        const StoreGivenBack givenBack;
        UserDatabase::setVerifierStore(store);
        Error error;
        EXPECT_EQ(addUser("grace", &error), !refuses);
        if (refuses) {
            // The store fails with the domain "test", but the caller gets an error of the
            // database's own domain.
            EXPECT_EQ(error.domain, UserDatabase::kErrorDomain);
        }
        // In both cases the old file is still in place, byte for byte, while the verifiers are
        // being stored.
        EXPECT_EQ(store->recordsWhileStoring, before);
        EXPECT_EQ(UserDatabase::userWithShortName("grace").has_value(), !refuses);
        EXPECT_TRUE(UserDatabase::userWithShortName("ada"));
        std::vector<std::string> staged;
        // The new file waits in the same folder under a name starting with ".users.plist". It must
        // be gone after a success, when it was renamed, and after a refusal, when it was dropped.
        for (const auto& entry : std::filesystem::directory_iterator(UserDatabase::folder()))
            if (entry.path().filename().string().starts_with(".users.plist"))
                staged.push_back(entry.path().filename().string());
        EXPECT_TRUE(staged.empty()) << "a staged records file is left: " << staged.front();
    }
}

TEST(UserDatabase, ADamagedDatabaseIsNotOverwritten) {
    testing_support::TempRoot root;
    root.write("/var/lib/arvenel/directory/users.plist", "not a property list");
    // Unreadable is not the same as empty. If this answered an empty list, the next commit would
    // write a new file over the damaged one.
    EXPECT_FALSE(UserDatabase::users());
    EXPECT_FALSE(UserDatabase::begin());
}

}  // namespace
