# Front door over CMake. `make run` and `make test` install what is missing.
# The two builds are the configure presets "native" and "win" of
# CMakePresets.json (build/native and build/win).
.PHONY: run test build build-native bench bench-gui fuzz soak clean dist

run:
	scripts/run.sh

test:
	scripts/test.sh

build:
	scripts/deps.sh
	cmake --preset win
	cmake --build build/win -j $$(nproc)
	cmake --preset native
	cmake --build build/native -j $$(nproc)

bench:
	scripts/bench.sh

bench-gui:
	scripts/bench-gui.sh

# make fuzz SECONDS=600
SECONDS ?= 300
fuzz:
	scripts/deps.sh
	scripts/fuzz.sh $(SECONDS)

# make soak MINUTES=10: two desks through the stand-in sync client.
MINUTES ?= 2
soak:
	scripts/soak.sh $(MINUTES)

# dist/Hushcabinet-VERSION-win64.zip, dist/Hushcabinet-VERSION-relink.zip and
# dist/SHA256SUMS, the same in any folder.
dist:
	scripts/dist.sh

clean:
	rm -rf build
