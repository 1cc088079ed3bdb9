// galvero-pack site: the static site of a pack, which any web server can serve as it is. The
// web build's player (its modules and the page's files) at the top, the pack's own folders and
// regular files under pack/, and pack.json listing them with their sizes for the page
// (web/host/page.js).
//
// A site is published, so it carries nothing of the pack but the pack's own folders and regular
// files: a pack with a link (wherever it leads), a FIFO, a socket or a device is refused, as is
// one the check could not walk whole. The site is made in a scratch folder beside OUTDIR and
// renamed into place, so a failure, or an interruption, leaves nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packtool/check.h"

namespace packtool {

// Where the web build's player is for this program: share/galvero/web of the installed tree it
// runs from, or the build tree's web-player (a link to the web build's output). The places
// looked in, the first that is a folder first; empty when none is.
std::string FindPlayer(std::vector<std::string>& looked);

struct SiteRequest {
  std::string pack;      // PACKDIR
  std::string out;       // OUTDIR
  std::string player;    // the web player's folder
  bool replace = false;  // OUTDIR may be a site made before, which the new one replaces
};

struct Site {
  Report report;  // the check's, of the pack
  int pack_files = 0, player_files = 0;
  std::uintmax_t pack_bytes = 0, player_bytes = 0;
  int interrupted = 0;  // the signal that ended the making, to be raised again once cleaned up
};

// Makes the site. False with `error`, one line naming the file ("PATH: reason"), and nothing
// left behind; OUTDIR as it was.
bool MakeSite(const SiteRequest& request, Site& site, std::string& error);

}  // namespace packtool
