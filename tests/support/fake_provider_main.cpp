// fake-provider --port N --script FILE [--log FILE]
// Serves the script until SIGINT or SIGTERM; port 0 picks a free port, printed as the first
// line of standard output. --log appends each request as one JSON line.
#include <csignal>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>

#include "fake_provider.h"

int main(int argc, char** argv) {
    int port = 0;
    std::string script_file, log_file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (arg == "--script" && i + 1 < argc)
            script_file = argv[++i];
        else if (arg == "--log" && i + 1 < argc)
            log_file = argv[++i];
        else {
            std::cerr << "usage: fake-provider --port N --script FILE [--log FILE]\n";
            return 2;
        }
    }
    kelvora::testing::Json script = kelvora::testing::Json::object();
    if (!script_file.empty()) {
        std::ifstream in(script_file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        script = kelvora::testing::Json::parse(text, nullptr, false);
        if (!in || script.is_discarded() || !script.is_object()) {
            std::cerr << "fake-provider: cannot read the script " << script_file << "\n";
            return 2;
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts

    kelvora::testing::FakeProvider server(script);
    std::ofstream log;
    if (!log_file.empty()) {
        log.open(log_file, std::ios::app);
        server.set_request_listener([&log](const kelvora::testing::RecordedRequest& r) {
            log << r.to_json().dump() << std::endl;
        });
    }
    try {
        std::cout << server.start(port) << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
    return 0;
}
