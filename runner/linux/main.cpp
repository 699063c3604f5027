// The Linux host program: starts the engine with the module from its data folder.
#include "platform/embed/embed.h"

int main(int argc, char** argv) { return embed::run(argc, argv); }
