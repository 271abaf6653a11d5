// kelvora-scrub run as a subprocess, as scripts use it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// An exit code of -1 means that the command did not end by a normal exit.
struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The arguments go to the shell unquoted, so it splits them into words. The paths stand in single
// quotes and must not contain one themselves.
ToolRun run_tool(const std::string& args, const std::string& input) {
    // Tests run as parallel processes: each needs files of its own.
    const std::string dir = ::testing::TempDir() + "/kelvora-scrub-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string in = dir + "/scrub_in", out = dir + "/scrub_out", err = dir + "/scrub_err";
    // The unnamed stream is closed at the end of this statement, so the input is fully written
    // before the tool starts.
    std::ofstream(in, std::ios::binary) << input;
    const std::string cmd = std::string("'") + KELVORA_SCRUB_PATH + "' " + args + " < '" + in +
                            "' > '" + out + "' 2> '" + err + "'";
    const int status = std::system(cmd.c_str());
    ToolRun r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// \xff and \xfe are not valid UTF-8; text mode must pass them through unchanged, while JSON mode
// rejects such bytes in ErrorPaths.
TEST(ScrubTool, TextModeScrubsAndKeepsBytes) {
    const ToolRun r = run_tool("", "Jan Kowalski, tel. 123-456-789\n\xff\xfe koniec\n");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "[DANE_OSOBOWE], tel. [TEL]\n\xff\xfe koniec\n");
    EXPECT_EQ(r.err, "");
}

TEST(ScrubTool, TextModeEmptyInput) {
    const ToolRun r = run_tool("", "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
}

TEST(ScrubTool, JsonModeWritesNonAsciiAsItself) {
    const ToolRun r =
        run_tool("--json", R"({"imie":"Anna","opis":"Żółć, tel. 123456789","n":[1,true]})");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"imie\":\"[DANE_OSOBOWE]\",\"opis\":\"Żółć, tel. [TEL]\",\"n\":[1,true]}\n");
}

TEST(ScrubTool, JsonModeDeepNesting) {
    // Deep enough that code using a stack frame per level, in parsing, scrubbing, writing or
    // freeing the document, would be likely to run out of stack.
    constexpr int DEPTH = 100000;
    const std::string doc = std::string(DEPTH, '[') + "\"Jan Nowak\"" + std::string(DEPTH, ']');
    const ToolRun r = run_tool("--json", doc);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              std::string(DEPTH, '[') + "\"[DANE_OSOBOWE]\"" + std::string(DEPTH, ']') + "\n");
}

TEST(ScrubTool, ErrorPaths) {
    struct Case {
        const char* name;
        const char* args;
        std::string input;
        int exit_code;
        const char* message;
    };
    const Case cases[] = {
        {"truncated_json", "--json", "{\"a\": 1", 1, "nie jest poprawnym dokumentem JSON"},
        {"empty_json", "--json", "", 1, "nie jest poprawnym dokumentem JSON"},
        {"invalid_utf8_in_json", "--json", "[\"a\xff\"]", 1, "nie jest poprawnym dokumentem JSON"},
        {"trailing_garbage", "--json", "{} x", 1, "nie jest poprawnym dokumentem JSON"},
        {"unknown_option", "--xml", "", 2, "nieznana opcja"},
    };
    // Unreadable JSON must give exit code 1 and an unknown option 2, with nothing on standard
    // output in either case. The message is searched for as a part of standard error, so the text
    // around it is free to change.
    for (const Case& c : cases) {
        const ToolRun r = run_tool(c.args, c.input);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
}

}  // namespace
