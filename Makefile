# Two entry points:
#   make run   builds the release engine and starts ./build/vesk
#   make test  builds and runs every test in the release build and again in a
#              build with the address and undefined-behaviour sanitizers, then
#              cross-builds the Windows programs (build-win/vesk.exe), runs
#              their tests under wine and checks that both builds are the same
#              engine (make test WINDOWS=off leaves the Windows part out)
#   make windows  only cross-builds the Windows programs
# Both first check for the tools they need (see .ci/deps).

JOBS := $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
WIN_BUILD := build-win
WINDOWS ?= on
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

# Configures a build folder; an existing one keeps the generator it was made with.
define configure
	@if [ -f $(1)/CMakeCache.txt ]; then cmake -S . -B $(1) $(2); \
	else cmake -S . -B $(1) -G "$(GENERATOR)" $(2); fi
endef

.PHONY: run test release asan windows windows-test clean

run:
	@sh .ci/deps run
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=Release)
	cmake --build $(BUILD) -j $(JOBS) --target vesk
	./$(BUILD)/vesk

release:
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=Release -DVESK_TESTS=ON)
	cmake --build $(BUILD) -j $(JOBS)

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

test:
	@sh .ci/deps test $(if $(filter on,$(WINDOWS)),windows)
	@$(MAKE) --no-print-directory release
	@$(MAKE) --no-print-directory asan
	@if [ "$(WINDOWS)" = on ]; then $(MAKE) --no-print-directory windows; fi
	@status=0; builds="both builds"; \
	echo "== tests, release build"; \
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --no-tests=error || status=1; \
	echo "== tests, sanitizer build"; \
	ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --no-tests=error || status=1; \
	if [ "$(WINDOWS)" = on ]; then \
	  builds="all three builds"; \
	  $(MAKE) --no-print-directory windows-test || status=1; \
	fi; \
	if [ $$status -ne 0 ]; then echo "== some tests FAILED"; else echo "== all tests passed in $$builds"; fi; \
	exit $$status

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD)
