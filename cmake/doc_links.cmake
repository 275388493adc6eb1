# cmake -DIN=<README.md> -DOUT=<file> -P doc_links.cmake
# The README links the documents where the source tree keeps them (docs/cli.md,
# tools/switch-sim/README.md); the package lays them flat beside the README, so
# the installed copy links them there.
file(READ ${IN} text)
string(REPLACE "](docs/" "](" text "${text}")
string(REPLACE "](tools/switch-sim/README.md)" "](switch-sim.md)" text "${text}")
file(WRITE ${OUT} "${text}")
