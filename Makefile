# Kelvora: the two set-up commands.
.PHONY: run test deps bench format calc fuzz

deps:
	@bash scripts/install-deps.sh

# Sanitizer build, every test, then the threaded tests once more under ThreadSanitizer.
test: deps
	cmake --preset dev
	cmake --build --preset dev
	ctest --preset dev
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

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
