#include "KnownHosts.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

std::string Blob(const char *base64)
{
    std::string out(256, '\0');
    size_t len = 0;
    sodium_base642bin(reinterpret_cast<unsigned char *>(out.data()), out.size(), base64, strlen(base64), nullptr,
                      &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(len);
    return out;
}

const char *kKeyA = "AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl";
const char *kKeyB = "AAAAC3NzaC1lZDI1NTE5AAAAIAABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4f";
const char *kEcdsaKey = "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBG5WgwohVJzEyibzjMLg8mMxWRqzeM3I1jKIa1Jj"
                        "MfJBFCbaJNahmG3GPnPfQCjgyO7XEnPoIFLs1+fXEjhXCf4=";

TEST(KnownHosts, FingerprintAndTypeAsSshShowsThem)
{
    EXPECT_EQ(HostKeyFingerprint(Blob(kKeyA)), "SHA256:+DiY3wvvV6TuJJhbpZisF/zLDA0zPMSvHdkr4UvCOqU");
    EXPECT_EQ(HostKeyType(Blob(kKeyA)), "ssh-ed25519");
    EXPECT_EQ(HostKeyType("\xff\xff\xff\xff"), "ssh-unknown");
    EXPECT_EQ(HostKeyType(""), "ssh-unknown");
}

TEST(KnownHosts, TrustsStoredKeyAndRefusesAnotherForTheSameServer)
{
    TempFolder dir;
    TKnownHosts known(dir / "cfg/known_hosts"); // the folder is made on first use
    EXPECT_EQ(known.Check("Files.Example.com", 9922, Blob(kKeyA)), HostKeyMatch::Unknown);
    ASSERT_TRUE(known.Add("Files.Example.com", 9922, Blob(kKeyA)));
    EXPECT_EQ(TempFolder::ReadText(dir / "cfg/known_hosts"), std::string("[files.example.com]:9922 ssh-ed25519 ") + kKeyA + "\n");

    EXPECT_EQ(known.Check("files.example.COM", 9922, Blob(kKeyA)), HostKeyMatch::Known);
    std::string stored;
    EXPECT_EQ(known.Check("files.example.com", 9922, Blob(kKeyB), &stored), HostKeyMatch::Changed);
    EXPECT_EQ(stored, HostKeyFingerprint(Blob(kKeyA)));
    // Another port is another server as far as the file goes.
    EXPECT_EQ(known.Check("files.example.com", 2022, Blob(kKeyB)), HostKeyMatch::Unknown);
}

TEST(KnownHosts, KeyOfATypeNotOnRecordIsUnknownNotChanged)
{
    // A server that now offers another algorithm is a question for the
    // operator; once trusted, each type has its own line.
    TempFolder dir;
    TKnownHosts known(dir / "known_hosts");
    ASSERT_TRUE(known.Add("sftp.example.com", 2022, Blob(kKeyA)));
    EXPECT_EQ(known.Check("sftp.example.com", 2022, Blob(kEcdsaKey)), HostKeyMatch::Unknown);
    ASSERT_TRUE(known.Add("sftp.example.com", 2022, Blob(kEcdsaKey)));
    EXPECT_EQ(known.Check("sftp.example.com", 2022, Blob(kEcdsaKey)), HostKeyMatch::Known);
    EXPECT_EQ(known.Check("sftp.example.com", 2022, Blob(kKeyA)), HostKeyMatch::Known);
    EXPECT_EQ(known.Check("sftp.example.com", 2022, Blob(kKeyB)), HostKeyMatch::Changed);
}

TEST(KnownHosts, ReadsOpenSshLinesWithSeveralNamesAndComments)
{
    TempFolder dir;
    TempFolder::WriteText(dir / "known_hosts", std::string("# trusted by hand\n\n"
                                                           "sftp.example.com,10.0.0.5 ssh-ed25519 ")
                                                   + kKeyA + " comment\n");
    TKnownHosts known(dir / "known_hosts");
    EXPECT_EQ(known.Check("10.0.0.5", 22, Blob(kKeyA)), HostKeyMatch::Known);
    EXPECT_EQ(known.Check("sftp.example.com", 22, Blob(kKeyB)), HostKeyMatch::Changed);
    EXPECT_EQ(known.Check("sftp.example.com", 9922, Blob(kKeyA)), HostKeyMatch::Unknown);
}

// Under a umask that would leave the file open to anyone, a new file and one
// made with wider rights both end up 0600, with what was written in them.
TEST(KnownHosts, FileIsPrivateWhateverTheUmaskAndItsEarlierRights)
{
    struct Case {
        const char *what;
        bool existing;
        bool rewrite;
    };
    const std::string line = std::string("[sftp.example.com]:2022 ssh-ed25519 ") + kKeyA + "\n";
    const mode_t previous = ::umask(0);
    for (const Case &c : {Case{"new file, key added", false, false}, Case{"0666 file, key added", true, false},
                          Case{"new file, rewritten", false, true}, Case{"0666 file, rewritten", true, true}}) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string file = dir / "cfg/known_hosts";
        if (c.existing) {
            std::filesystem::create_directory(dir / "cfg");
            TempFolder::WriteText(file, "old.example.com ssh-ed25519 " + std::string(kKeyB) + "\n");
            std::filesystem::permissions(file, std::filesystem::perms(0666));
        }
        TKnownHosts known(file);
        ASSERT_TRUE(c.rewrite ? known.Rewrite(line) : known.Add("sftp.example.com", 2022, Blob(kKeyA)));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(known.Check("sftp.example.com", 2022, Blob(kKeyA)), HostKeyMatch::Known);
        EXPECT_EQ(known.Check("old.example.com", 22, Blob(kKeyB)),
                  c.existing && !c.rewrite ? HostKeyMatch::Known : HostKeyMatch::Unknown);
    }
    ::umask(previous);
}

} // namespace
