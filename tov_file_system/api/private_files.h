#pragma once

#include <QFileDevice>
#include <QString>

namespace quillet {

// What the program stores is its user's alone: notes, preferences (with
// connection addresses and user names), logs (with document paths), caches.
// keepCreatedFilesPrivate sets the process's file creation mask so that
// every file it creates is 0600 and every folder 0700; call it first thing
// in main, before any thread exists. The mask it replaced is remembered:
// files the user saves through a save dialog, to a place of their choosing,
// take the desktop's usual mode instead (userFilePermissions).
void keepCreatedFilesPrivate();
// 0666 less the mask the desktop gave the program; 0644 where the mask was
// never replaced.
QFileDevice::Permissions userFilePermissions();

// A folder made before, by an older version or another program, made
// private at start: the group and everyone else lose their access to it and
// to the folders and files directly in it (a level deep: the folder alone
// already keeps everything below it from them). Only what the user owns is
// changed; links are not followed. False, with the reason logged, when
// something could not be changed.
bool tightenToOwner(const QString& folder);

}  // namespace quillet
