#pragma once

#include "BenchCommands.h"

// Attachment, backup and restore subcommands of kelva-bench.
//   attach  --item UUID FILE...   adds the files as attachments of the item
//   extract --item UUID --out DIR decrypts every attachment of the item into DIR
//   backup                        makes a backup now
//   restore --backup PATH         puts a backup back
int runAttach(const BenchArguments &arguments);
int runExtract(const BenchArguments &arguments);
int runBackup(const BenchArguments &arguments);
int runRestore(const BenchArguments &arguments);
