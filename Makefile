# make run    install what is missing, build, and play the show in this terminal
# make test   build with sanitizers and run every test, build the tree with clang too, then fuzz
#             the terminal's input and the scan-line deflate for 20 s
# make bench  build optimised and run the benchmarks (figures only; nothing fails)
# make web    build vif-intro.html: the show in a browser, one self-contained file
# make install / make uninstall   the program, its man page, completion, desktop
#             entry and icons under PREFIX (default /usr/local), within DESTDIR
# make install-files / make uninstall-files   the same from a BUILD already built,
#             with nothing installed or built first (the install tests run them)
# make deb    a Debian package, built with dpkg-buildpackage in build-deb/, and
#             checked to hold the files make install lays out

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
TEST_BUILD ?= build-test
FUZZ_BUILD ?= build-fuzz
CLANG_BUILD ?= build-clang
FUZZ_SECONDS ?= 20
WEB_BUILD ?= build-web
WEB_PAGE = $(abspath $(WEB_BUILD))/vif-intro.html
PREFIX ?= /usr/local
DESTDIR ?=
DEB_BUILD ?= build-deb

# A value as one shell word, whatever it holds: make puts variables into the
# recipes' command lines as they are, so a DESTDIR of "/tmp/a b" would
# otherwise be two words, and the second run as a command.
shell_word = '$(subst ','\'',$(1))'

# Debian's emcc runs its JavaScript tools with the system node, which does not
# look in /usr/share/nodejs, where they find their modules.
EMCC_ENV = NODE_PATH=/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
# make test builds the page and tests it in a browser when emcc is here.
HAVE_EMCC := $(shell command -v emcc 2>/dev/null)

.PHONY: all run test bench web install uninstall install-files uninstall-files deb clean

all: $(BUILD)/vif-intro

$(BUILD)/vif-intro: FORCE
	@scripts/install-deps.sh build
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVIF_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vif-intro >/dev/null

run: $(BUILD)/vif-intro
	@$(BUILD)/vif-intro $(ARGS)

# The build says only what is wrong (warnings and errors); the tests and the
# fuzzer end with a line each.
test:
	@scripts/install-deps.sh test
ifneq ($(HAVE_EMCC),)
	@scripts/install-deps.sh web-test
	@$(MAKE) --no-print-directory web
else
	@echo "make test: emscripten (emcc) is not installed, so the page's tests in a browser are skipped; make web installs it"
endif
	@cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVIF_SANITIZE=ON -DVIF_BENCH=OFF \
	  -DVIF_WEB_PAGE=$(if $(HAVE_EMCC),$(WEB_PAGE),) >/dev/null
	@cmake --build $(TEST_BUILD) -j $(JOBS) >/dev/null
	@scripts/run-tests.sh $(TEST_BUILD) $(JOBS)
	@scripts/build-clang.sh $(CLANG_BUILD) $(JOBS)
	@scripts/run-fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

bench:
	@scripts/install-deps.sh bench
ifneq ($(HAVE_EMCC),)
	@scripts/install-deps.sh web-test
	@$(MAKE) --no-print-directory web
endif
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVIF_TESTS=OFF \
	  -DVIF_WEB_PAGE=$(if $(HAVE_EMCC),$(WEB_PAGE),) >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target vif-intro benches >/dev/null
	@for b in $(BUILD)-bench/vif_*_bench; do $$b || exit 1; done

# The page's fonts are made by a native build's font maker; emcc builds the
# rest in a tree of its own.
web:
	@scripts/install-deps.sh web
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVIF_TESTS=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vif_render >/dev/null
	@mkdir -p $(WEB_BUILD)
	@$(EMCC_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release \
	  -DVIF_NATIVE_FONT_SOURCE=$(abspath $(BUILD))/generated/vga_fonts.cpp >$(WEB_BUILD)/make.log 2>&1 \
	  || { cat $(WEB_BUILD)/make.log; exit 1; }
	@$(EMCC_ENV) cmake --build $(WEB_BUILD) -j $(JOBS) >$(WEB_BUILD)/make.log 2>&1 || { cat $(WEB_BUILD)/make.log; exit 1; }
	@echo "make web: $(WEB_PAGE) (open it in a browser)"

# The install rules are CMake's (packaging/CMakeLists.txt).
INSTALL_FILES = DESTDIR=$(call shell_word,$(DESTDIR)) cmake --install $(call shell_word,$(BUILD)) \
  --prefix $(call shell_word,$(PREFIX))
# Removes what make install would put there: the same rules, run into a
# scratch directory, give the list of files.
UNINSTALL_FILES = scripts/uninstall.sh $(call shell_word,$(BUILD)) $(call shell_word,$(PREFIX)) $(call shell_word,$(DESTDIR))
BUILD_FOR_INSTALL = cmake -S . -B $(call shell_word,$(BUILD)) -DCMAKE_BUILD_TYPE=Release -DVIF_TESTS=OFF >/dev/null && \
  cmake --build $(call shell_word,$(BUILD)) -j $(JOBS) --target vif-intro vif_icons >/dev/null

install:
	@scripts/install-deps.sh build
	@$(BUILD_FOR_INSTALL)
	@$(INSTALL_FILES)

uninstall:
	@$(BUILD_FOR_INSTALL)
	@$(UNINSTALL_FILES)

install-files:
	@$(INSTALL_FILES)

uninstall-files:
	@$(UNINSTALL_FILES)

deb:
	@scripts/install-deps.sh deb
	@scripts/make-deb.sh $(call shell_word,$(DEB_BUILD))
	@DEB_BUILD=$(call shell_word,$(DEB_BUILD)) scripts/check-deb.sh

clean:
	rm -rf --one-file-system $(call shell_word,$(BUILD)) $(call shell_word,$(TEST_BUILD)) $(call shell_word,$(BUILD)-bench) \
	  $(call shell_word,$(WEB_BUILD)) $(call shell_word,$(FUZZ_BUILD)) $(call shell_word,$(CLANG_BUILD)) $(call shell_word,$(DEB_BUILD))

FORCE:
