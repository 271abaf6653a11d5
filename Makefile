# Kelvora: the two set-up commands.
.PHONY: run test deps bench format calc fuzz windows windows-test windows-source

deps:
	@bash scripts/install-deps.sh

# Sanitizer build, every test, then the threaded tests once more under ThreadSanitizer, then the
# quick Windows check: the parts without Qt and the Win32 platform sources built with MinGW-w64,
# their tests run under Wine.
test: deps
	cmake --preset dev
	cmake --build --preset dev
	ctest --preset dev
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan
	cmake --preset windows-quick -DKELVORA_LINUX_TOOLS_DIR=$(CURDIR)/build/dev/tools
	cmake --build --preset windows-quick
	ctest --preset windows-quick

run: deps
	cmake --preset release
	cmake --build --preset release --target kelvora
	./build/release/bin/kelvora

# The local clinical pipeline on the bundled sample records, without a desktop.
calc: deps
	cmake --preset release
	cmake --build --preset release --target kelvora-calc
	./build/release/tools/kelvora-calc/kelvora-calc < samples/record.jsonl

bench: deps
	cmake --preset release
	cmake --build --preset release
	bash bench/run.sh

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The parsers under libFuzzer for a few minutes each (clang; figures in build/fuzz/summary.txt).
fuzz: deps
	@bash scripts/fuzz.sh

# The Windows package, cross-built with MinGW-w64: build/windows/Kelvora-<version>-win64.zip and
# .msi. The first run builds static Qt and the other libraries from Debian's sources (cached in
# ~/.cache/kelvora-windows). Installs only what the Windows build needs.
windows:
	bash scripts/windows/build.sh

# The complete corresponding source of the Windows package:
# build/windows/Kelvora-<version>-source.tar.xz.
windows-source: windows
	bash scripts/windows/source-bundle.sh

# Every Windows test under Wine, the program's login window on a private Xvfb included.
windows-test: deps
	bash scripts/windows/test.sh
