# The README's commands. Each does all the set-up a fresh machine needs;
# `make install` puts the plug-in where hosts find it: PREFIX/lib/vst, below
# DESTDIR when given.
.PHONY: run test build setup install

PREFIX ?= /usr/local

run: build
	scripts/run-demo

test: build
	scripts/test

build: setup
	scripts/build

setup:
	scripts/setup

# Only the plug-in is built and installed; the tools and tests stay in build/.
install: setup
	scripts/build Kalto_Vyn_VST
	PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" scripts/install
