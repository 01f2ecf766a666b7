// The library module: the operations on the game library and a game's files that sit below the
// dispatcher: the games and the selections (games.h), choosing a new game's folder
// (game_folder_allocation.h), and a game's content, backups, log and crash finding
// (game_content.h). Its calls take Core, and what they need of the subsystems above them (the
// catalog's version list, a content backup, the JVM option check) as functions from their caller.
#pragma once

#include "library/game_content.h"
#include "library/game_folder_allocation.h"
#include "library/games.h"
