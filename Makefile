# Two entry points:
#   make run   builds the release engine and starts ./build/vesk
#   make test  builds the release engine and the tests, checks the bench
#              signature (vesk bench counts the nodes the newest commit
#              message with "Bench: N" states; .ci/bench-check), runs every
#              test in the release build and again in a
#              build with the address and undefined-behaviour sanitizers, then
#              cross-builds the Windows programs (build-win/vesk.exe), runs
#              their tests under wine and checks that both builds are the same
#              engine (make test WINDOWS=off leaves the Windows part out)
#   make windows  only cross-builds the Windows programs
#   make fuzz  builds the libFuzzer programs with clang (build-fuzz/) and runs
#              each for FUZZ_SECONDS (30) from its corpus in tools/corpus/;
#              make test runs it last (make test FUZZ=off leaves it out)
# Both first check for the tools they need (see .ci/deps).
# The release engine is profile-guided (g++, with link-time optimisation): an
# instrumented build in build-pgo-gen/ runs vesk bench and a short search of
# four processes, and build/ is compiled with its profile.
# The training is run again whenever the engine's sources changed, and then
# build/ compiles the engine anew.  make ... PGO=off builds build/ plainly.

JOBS := $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
WIN_BUILD := build-win
WINDOWS ?= on
FUZZ_BUILD := build-fuzz
FUZZ ?= on
FUZZ_SECONDS ?= 30
FUZZERS := position setoption commands
PGO ?= on
PGO_BUILD := build-pgo-gen
PGO_DIR := $(CURDIR)/$(PGO_BUILD)/profile
ifeq ($(PGO),on)
RELEASE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DVESK_PGO=use -DVESK_PGO_DIR=$(PGO_DIR)
else
RELEASE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DVESK_PGO=off
endif
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

# Configures a build folder; an existing one keeps the generator it was made with.
define configure
	@if [ -f $(1)/CMakeCache.txt ]; then cmake -S . -B $(1) $(2); \
	else cmake -S . -B $(1) -G "$(GENERATOR)" $(2); fi
endef

.PHONY: run test release pgo-profile bench-check asan windows windows-test fuzz clean

run:
	@sh .ci/deps run
	@if [ "$(PGO)" = on ]; then $(MAKE) --no-print-directory pgo-profile; fi
	$(call configure,$(BUILD),$(RELEASE_FLAGS))
	cmake --build $(BUILD) -j $(JOBS) --target vesk
	./$(BUILD)/vesk

release:
	@if [ "$(PGO)" = on ]; then $(MAKE) --no-print-directory pgo-profile; fi
	$(call configure,$(BUILD),$(RELEASE_FLAGS) -DVESK_TESTS=ON)
	cmake --build $(BUILD) -j $(JOBS)

# The profile: the instrumented engine runs vesk bench in its folder when it
# is newer than the last profile (its sources changed), then four of its
# processes search a middlegame for two seconds (the input stays open
# meanwhile), so that the profile also knows the code only a parallel search
# runs; trained with vesk bench alone, the release engine searched with 2
# processes at 2-4% fewer nodes per second.  The file "trained", which
# build/'s engine objects depend on, ends a training that succeeded.
PGO_PARALLEL_INPUT := setoption name Threads value 4\nposition fen rnbqkb1r/pp1ppppp/8/3nP3/3p4/2P5/PP3PPP/RNBQKBNR w KQkq - 0 5\ngo movetime 2000\n

pgo-profile:
	$(call configure,$(PGO_BUILD),-DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=OFF -DVESK_PGO=generate -DVESK_PGO_DIR=$(PGO_DIR))
	cmake --build $(PGO_BUILD) -j $(JOBS) --target vesk
	@if [ ! -f $(PGO_DIR)/trained ] || [ $(PGO_BUILD)/vesk -nt $(PGO_DIR)/trained ]; then \
	  echo "== training the profile: vesk bench and a search of 4 processes in $(PGO_BUILD)/"; \
	  rm -rf $(PGO_DIR) && mkdir -p $(PGO_DIR) && \
	  (cd $(PGO_BUILD) && ./vesk bench </dev/null >bench.log 2>&1 && \
	   { printf '$(PGO_PARALLEL_INPUT)'; sleep 4; } | ./vesk >parallel.log 2>&1) && \
	  tail -n 2 $(PGO_BUILD)/bench.log && grep '^bestmove' $(PGO_BUILD)/parallel.log && \
	  touch $(PGO_DIR)/trained || \
	  { echo "== the training run failed:"; tail -n 20 $(PGO_BUILD)/bench.log $(PGO_BUILD)/parallel.log; exit 1; }; \
	fi

bench-check:
	@sh .ci/bench-check $(BUILD)

asan:
	$(call configure,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_SANITIZE=ON -DVESK_TESTS=ON)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

windows:
	$(call configure,$(WIN_BUILD),-DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows tests under wine (a server kept for the run, stopped after) and
# the comparison with the Linux release build.
windows-test:
	@sh .ci/wine start $(WIN_BUILD)/wine-prefix
	@status=0; \
	echo "== tests, Windows build under wine"; \
	ctest --test-dir $(WIN_BUILD) -j $(JOBS) --output-on-failure --no-tests=error || status=1; \
	echo "== the Linux and the Windows build"; \
	sh .ci/same-engine $(BUILD) $(WIN_BUILD) || status=1; \
	sh .ci/wine stop $(WIN_BUILD)/wine-prefix; \
	exit $$status

# Each fuzzer runs from its corpus (new inputs go to a scratch copy in the
# build folder); a crash, a sanitizer report or a failed check stops it with
# the input saved as build-fuzz/crash-*, and fails.
fuzz:
	@if [ -f $(FUZZ_BUILD)/CMakeCache.txt ]; then cmake -S . -B $(FUZZ_BUILD); \
	else CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVESK_FUZZ=ON -DVESK_TESTS=OFF; fi
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vesk $(addprefix vesk-fuzz-,$(FUZZERS))
	@status=0; for f in $(FUZZERS); do \
	  echo "== fuzzing $$f for $(FUZZ_SECONDS) s"; \
	  rm -rf $(FUZZ_BUILD)/corpus-$$f && mkdir -p $(FUZZ_BUILD)/corpus-$$f && \
	  ./$(FUZZ_BUILD)/vesk-fuzz-$$f -max_total_time=$(FUZZ_SECONDS) -timeout=60 -max_len=512 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/ $(FUZZ_BUILD)/corpus-$$f tools/corpus/$$f \
	    >$(FUZZ_BUILD)/fuzz-$$f.log 2>&1 || { status=1; echo "== fuzzer $$f FAILED:"; tail -n 60 $(FUZZ_BUILD)/fuzz-$$f.log; }; \
	  grep -h "stat::number_of_executed_units" $(FUZZ_BUILD)/fuzz-$$f.log; \
	done; exit $$status

test:
	@sh .ci/deps test $(if $(filter on,$(WINDOWS)),windows) $(if $(filter on,$(FUZZ)),fuzz)
	@$(MAKE) --no-print-directory release
	@$(MAKE) --no-print-directory asan
	@if [ "$(WINDOWS)" = on ]; then $(MAKE) --no-print-directory windows; fi
	@status=0; builds="both builds"; \
	$(MAKE) --no-print-directory bench-check || status=1; \
	echo "== tests, release build"; \
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --no-tests=error || status=1; \
	echo "== tests, sanitizer build"; \
	ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --no-tests=error || status=1; \
	if [ "$(WINDOWS)" = on ]; then \
	  builds="all three builds"; \
	  $(MAKE) --no-print-directory windows-test || status=1; \
	fi; \
	if [ "$(FUZZ)" = on ]; then \
	  builds="$$builds and the fuzzers"; \
	  $(MAKE) --no-print-directory fuzz || status=1; \
	fi; \
	if [ $$status -ne 0 ]; then echo "== some tests FAILED"; else echo "== all tests passed in $$builds"; fi; \
	exit $$status

clean:
	rm -rf $(BUILD) $(PGO_BUILD) $(ASAN_BUILD) $(WIN_BUILD) $(FUZZ_BUILD)
