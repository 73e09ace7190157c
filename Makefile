# Two entry points:
#   make run   builds the release engine and starts ./build/vesk
#   make test  builds and runs every test in the release build and again in a
#              build with the address and undefined-behaviour sanitizers
# Both first check for the tools they need (see .ci/deps).

JOBS := $(shell nproc 2>/dev/null || echo 2)
BUILD := build
ASAN_BUILD := build-asan
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

# Configures a build folder; an existing one keeps the generator it was made with.
define configure
	@if [ -f $(1)/CMakeCache.txt ]; then cmake -S . -B $(1) $(2); \
	else cmake -S . -B $(1) -G "$(GENERATOR)" $(2); fi
endef

.PHONY: run test release asan clean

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

test:
	@sh .ci/deps test
	@$(MAKE) --no-print-directory release
	@$(MAKE) --no-print-directory asan
	@status=0; \
	echo "== tests, release build"; \
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --no-tests=error || status=1; \
	echo "== tests, sanitizer build"; \
	ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --no-tests=error || status=1; \
	if [ $$status -ne 0 ]; then echo "== some tests FAILED"; else echo "== all tests passed in both builds"; fi; \
	exit $$status

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
