/*
 * Turns the command line into a PublishOptions and holds the help text. parsePublishOptions makes
 * one pass from left to right: an optional command word first, then options, whose meaning can
 * depend on that command. It checks numbers as it meets them; requiredMissing then checks the
 * combinations, once everything is known, and its text becomes the error. Paths and URLs are kept
 * as text without being opened or parsed, so a true result says only that the command line is
 * consistent.
 */
#include "tools/publish/publish_options.h"

#include <algorithm>

namespace publish {

// The limits in this text are repeated as numbers in the parser, such as 16 for --deltas and
// --threshold or 19 for --zstd-level, and nothing ties the two together: change both. Some stand
// only in the parser: 1000000 for --keep, 36500 days for --expires-in and 87600 hours for
// --grace-hours.
const char* const kUsage =
    R"(usage: brumewell-publish [publish] --release DIR --out TREE --branch NAME --files-url URL
                         [--server URL ... [--set-servers]] [--may-be-modified GLOB ...]
                         [--remove PATH ...] [--replace] [--release-id ID] [--dry-run]
                         [--nginx-port N] [--nginx-certificate PEM] [--nginx-key PEM]
                         [--nginx-server-name NAME] [--signing-key PEM [--expires-in DAYS]]
                         [--edge-origin URL [--edge-cache DIR]] [--zstd-level N] [--deltas N]
       brumewell-publish rollback --out TREE --branch NAME [--to ID] [--dry-run]
                         [--signing-key PEM [--expires-in DAYS]]
       brumewell-publish list-releases --out TREE [--branch NAME]
       brumewell-publish prune --out TREE --keep N [--grace-hours N] [--dry-run]
       brumewell-publish resign --out TREE --branch NAME --signing-key PEM [--expires-in DAYS]
                         [--dry-run]
       brumewell-publish sign-keys --out TREE --root-key PEM [--root-key PEM ...]
                         --list-key PUB [--list-key PUB ...] [--threshold N]
                         [--expires-in DAYS] [--dry-run]
       brumewell-publish rotate-root --out TREE --root-key OLD_PEM [--root-key OLD_PEM ...]
                         --new-root PUB [--new-root PUB ...] [--threshold N]
                         [--expires-in DAYS] [--dry-run]
       brumewell-publish show-keys --out TREE
       brumewell-publish push --out TREE --to REMOTE [--to REMOTE ...] [--dry-run]
       brumewell-publish --make-key DIR
       brumewell-publish --make-root-key DIR
       brumewell-publish rollout --out TREE --branch NAME --signing-key PEM
                         (--to PERCENT | --halt) [--expires-in DAYS] [--dry-run]
       brumewell-publish verify --out TREE [--list-key PUB ...] [--remote REMOTE ...]
       brumewell-publish diff --out TREE --branch NAME [--from ID] [--to ID]
       brumewell-publish promote --out TREE --from BRANCH --to BRANCH
                         [--signing-key PEM [--expires-in DAYS]] [--dry-run]
  every command also takes [--no-wait] [--quiet] [--json]; and --help, --version
  the commands of a branch take [--product NAME]; those that write a list [--unsigned]

publish writes the static tree the update service serves: the release's files, stored once by
content, the file list of the branch (kept in the tree's history under its release id), the
server list and nginx.conf.

  --release DIR          the release folder: every file below it is part of the release
  --out TREE             the tree to write; an existing tree keeps its other branches
  --branch NAME          the branch ("release" is the default branch of the updater)
  --files-url URL        base URL the files are downloaded from; each file's URL is this
                         followed by the file's path in the tree (files/<md5 prefix>/<md5>)
  --server URL           an update server's base URL for the server list (repeatable); needed
                         for a new tree; for an existing one it must match the list unless
                         --set-servers is given
  --set-servers          replace the server list (shared by every branch) by the --server URLs
  --may-be-modified GLOB release paths matching GLOB may differ locally ('*' also matches
                         '/'; repeatable)
  --remove PATH          a path the installation must not contain (repeatable)
  --replace              replace the branch when it is already published
  --release-id ID        the release's id in the list and the history (letters, digits, '.',
                         '_', '-'); default: the UTC time, 20261231T235959Z
  --dry-run              print what would change and write nothing
  --nginx-port, --nginx-certificate, --nginx-key, --nginx-server-name
                         rewrite nginx.conf with these (default 443, /etc/nginx/brumewell/
                         fullchain.pem and privkey.pem, "_"); without them an existing
                         nginx.conf is kept
  --edge-origin URL      also write nginx-edge.conf: an nginx in front of an object store
                         holding a pushed copy of the tree at URL (http(s)://host[:port][/path])
  --edge-cache DIR       its proxy cache (default /var/cache/nginx/brumewell)
  --zstd-level N         also store each file that shrinks by at least 2 % and 4 KiB as a
                         zstd frame at this level (1 to 19, default 19; 0: none), named in
                         its list entry's "zstd"; updaters that read it fetch that instead
                         of the plain copy, which stays for the others
  --deltas N             a changed file of 4 MiB to 128 MiB gets a delta from its version in
                         each of the branch's last N releases (default 3, at most 16; 0: none),
                         kept where it is smaller than the file
  --signing-key PEM      sign the list with this Ed25519 private key: the signature is written
                         beside it (<branch>.json.sig) and the list carries its publication
                         time ("published"); updaters built with keys refuse a list without a
                         valid signature, for another product or branch, or older (of a lower
                         "version") than the one they recorded
  --expires-in DAYS      a signed list is refused after this many days ("expires"); default:
                         it never expires, so publish again within DAYS when you set it
  --make-key DIR         make a new Ed25519 key pair in DIR (signing-key.pem, mode 0600, and
                         signing-key.pub.pem for a keys document or the updater's build);
                         never overwrites
  --make-root-key DIR    the same for a root key (root-key.pem, root-key.pub.pem): keep it
                         offline; it signs keys documents only
rollback makes an earlier list of the branch live again: --to ID, or the one before the live
one. resign signs the live list again with a new version, publication time and expiry
(without --expires-in, the validity period it had), its content unchanged. list-releases shows
the history. prune keeps the newest N releases of every branch (the live one always stays),
the newest list of each, and the stored content those lists name; content a removed list
named stays for --grace-hours (24) after the branch's live list stopped naming it, for the
downloads still running.

push copies the tree to each --to REMOTE (any rclone remote, "name:path", or a folder) in
layers: content and chunk indexes, keys documents and signatures, the keys document, the
lists, the server list; each checked on the mirror before the next, so a mirror never serves
a list that names a missing file. A mirror that fails keeps its previous lists and is named;
a push repeated later uploads only what the mirror lacks. Credentials stay in rclone's config
file or its RCLONE_CONFIG_* environment.

sign-keys writes the tree's next keys document (updater/keys.json): the --list-key public
keys are the valid list-signing keys from then on (one left out is revoked), the roots stay
those of the current document, whose threshold of them must sign (--root-key). The first
document's roots are the --root-key keys themselves, --threshold of them (1) needed next.
rotate-root writes the next document with the same list keys and the --new-root keys as its
roots (--threshold, default the current one), signed by the current roots. show-keys shows
the current document.

  --root-key PEM         a root's private key (repeatable; at most 16)
  --list-key PUB         a list-signing public key (repeatable)
  --new-root PUB         a new root's public key (repeatable)
  --threshold N          how many distinct roots must sign the next document (1 to 16)
  --expires-in DAYS      the keys document expires after DAYS (default 365)

  --no-wait              fail at once when another run holds the tree (default: wait)
  --quiet                no progress lines
  --json                 a summary as JSON on standard output

One tree, several products, staged rollouts, checks:

  --product NAME         the product the updater asks for (default player-win; Linux builds
                         ask for player-linux): each has its own lists, history and versions
  --unsigned             write an unsigned list on a branch whose live list is signed (every
                         updater built with keys refuses it); without it, and without
                         --signing-key, such a branch is refused
  --rollout PERCENT      (publish, with --signing-key) the new release goes to PERCENT of the
                         installations; the others keep the live list
rollout --to PERCENT widens or narrows a branch's rollout (100 finishes it: the release is
live for all); --halt stops it (none joins, those that took it keep it; rollback ends it).
verify checks every list (signature against --list-key and the keys document, binding),
stored file (MD5, size, SHA-256), chunk index and named file of the tree: exit 3 on a fault.
diff shows the files added, changed and removed from --from (default: the release before)
to --to (default: the live list) and what a user holding the older one downloads. promote
makes branch --from's live release branch --to's, its list written anew for --to.

exit codes: 0 done, 2 wrong command line, 3 release or tree refused, 4 read or write failed
(push: a mirror failed),
5 the tree is locked by another run (--no-wait), 6 a release file changed while it was read
)";

namespace {

// Strips all of them, so a path can be appended with a single '/'. A text of slashes alone becomes
// empty, and for --files-url that is then reported as a missing option.
std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// Accepts plain decimal digits only; stoul alone would take a sign, leading blanks or trailing
// text. Nine digits give at most 999999999, which fits 32 bits, so the conversion neither throws
// nor wraps. Leading zeros are fine: 007 is 7. When the number is above maximum, value is already
// overwritten, so use it only after true.
bool parseNumber(const std::string& text, unsigned maximum, unsigned& value) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = static_cast<unsigned>(std::stoul(text));
    return value <= maximum;
}

// Returns the first broken rule as a message, or an empty text when all hold. Options given to the
// wrong command are looked for first, so a stray option is named before a missing one; the switch
// then asks for what the command needs. keepGiven is passed apart because options.keep alone does
// not show whether --keep was on the command line.
std::string requiredMissing(const PublishOptions& options, bool keepGiven) {
    // Making a key pair needs no tree, so none of the rules below apply, not even the one for
    // --out.
    if (!options.makeKey.empty() || !options.makeRootKey.empty())
        return {};
    const bool keysCommand =
        options.command == Command::SignKeys || options.command == Command::RotateRoot;
    // For sign-keys and rotate-root the expiry is that of the keys document, which root keys sign,
    // so no --signing-key is asked for.
    if (options.expiresInSeconds && options.signingKey.empty() && !keysCommand)
        return "--expires-in needs --signing-key (only a signed list is held to its expiry)";
    // Names the commands that can sign a list; a new one that signs has to be added here, or its
    // --signing-key is refused.
    if (!options.signingKey.empty() && options.command != Command::Publish &&
        options.command != Command::Rollback && options.command != Command::Resign &&
        options.command != Command::Rollout && options.command != Command::Promote)
        return "--signing-key is for publish, rollback, resign, rollout and promote";
    // Runs for every command that gets this far, with or without --product, so the default name
    // has to satisfy it as well.
    if (!isValidProductName(options.product))
        return "--product takes letters, digits, '.', '_' and '-': " + options.product;
    if (!options.signingKey.empty() && options.unsignedLists)
        return "--unsigned and --signing-key exclude each other";
    // The option starts a staged rollout with a new release; the command of the same name changes
    // one that is running, through --to or --halt.
    if (options.rollout && options.command != Command::Publish)
        return "--rollout is for publish (rollout --to PERCENT changes a rollout)";
    if (options.rollout && options.signingKey.empty())
        return "--rollout needs --signing-key (the share is part of what the list's signature "
               "covers)";
    if (options.halt && options.command != Command::Rollout)
        return "--halt is for rollout";
    // A coarse rule for both keys commands, narrowed further down: sign-keys with --new-root
    // passes here and is refused by the rule for --new-root alone.
    if (!keysCommand &&
        (!options.rootKeys.empty() || !options.newRoots.empty() || options.threshold))
        return "--root-key, --new-root and --threshold are for sign-keys and rotate-root";
    if (!options.listKeys.empty() && options.command != Command::SignKeys &&
        options.command != Command::Verify)
        return "--list-key is for sign-keys and verify";
    if (!options.newRoots.empty() && options.command != Command::RotateRoot)
        return "--new-root is for rotate-root";
    // Tested before the command, so prune with --edge-cache alone is told about --edge-origin, and
    // only with both given that the origin is for publish.
    if (!options.edgeCache.empty() && options.edgeOrigin.empty())
        return "--edge-cache needs --edge-origin";
    if (!options.edgeOrigin.empty() && options.command != Command::Publish)
        return "--edge-origin is for publish";
    // The commands that get here all work on a tree, so this is asked once rather than in each
    // case.
    if (options.out.empty())
        return "--out is required";
    // There is no default case: a command without a case of its own ends at the empty text below
    // and so requires nothing more.
    switch (options.command) {
        case Command::Publish:
            if (options.release.empty())
                return "--release is required";
            if (options.branch.empty())
                return "--branch is required";
            if (options.filesUrl.empty())
                return "--files-url is required";
            // Without servers there would be nothing to put in place of the list. A missing
            // --server alone is let through: whether one is needed depends on the tree, which is
            // not read here.
            if (options.setServers && options.servers.empty())
                return "--set-servers needs at least one --server";
            return {};
        case Command::Rollback:
            return options.branch.empty() ? "--branch is required" : "";
        case Command::ListReleases:
        case Command::ShowKeys:
        case Command::Verify:
            return {};
        case Command::Resign:
            if (options.branch.empty())
                return "--branch is required";
            return options.signingKey.empty() ? "resign needs --signing-key" : "";
        case Command::SignKeys:
            if (options.rootKeys.empty())
                return "--root-key is required";
            return options.listKeys.empty() ? "--list-key is required" : "";
        case Command::RotateRoot:
            if (options.rootKeys.empty())
                return "--root-key is required (the current roots sign the rotation)";
            return options.newRoots.empty() ? "--new-root is required" : "";
        case Command::Push:
            // For push the parser puts --to into remotes, not into releaseId as for the other
            // commands.
            return options.remotes.empty() ? "push needs at least one --to REMOTE" : "";
        case Command::Rollout:
            if (options.branch.empty())
                return "--branch is required";
            // Equality means both or neither: --halt with --to compares true with true, and
            // neither of them false with false. Just one of the two gives unequal sides and
            // passes.
            if (options.halt == !options.releaseId.empty())
                return "rollout needs either --to PERCENT or --halt";
            // --to was stored as text, since it is a number for this command only. It is checked
            // here and the parsed value dropped; releaseId keeps the text for later use. 0 and 100
            // pass, 101 does not.
            if (!options.halt) {
                unsigned percent = 0;
                if (!parseNumber(options.releaseId, 100, percent))
                    return "bad number for --to: " + options.releaseId;
            }
            return options.signingKey.empty() ? "rollout needs --signing-key" : "";
        case Command::Diff:
            return options.branch.empty() ? "--branch is required" : "";
        case Command::Promote:
            // For promote releaseId holds the target branch, since --to is stored there. The two
            // names are compared exactly as typed.
            if (options.from.empty() || options.releaseId.empty())
                return "promote needs --from BRANCH and --to BRANCH";
            return options.from == options.releaseId ? "promote needs two different branches" : "";
        case Command::Prune:
            // --keep 0 parses as a number and is refused only here, with its own message instead
            // of the one for a missing option.
            if (!keepGiven)
                return "--keep is required";
            return options.keep == 0 ? "--keep must be at least 1" : "";
    }
    return {};
}

}  // namespace

// On false, error holds the message; on true it is empty, except after --help or --version, which
// leave it as it was. options is changed in place, so after a failure it holds whatever came
// before the bad argument. An option for a single value keeps the last one given; repeatable ones
// collect theirs in order, duplicates included.
bool parsePublishOptions(const std::vector<std::string>& arguments, PublishOptions& options,
                         std::string& error) {
    std::size_t i = 0;
    // rfind with position 0 tests for a leading '-' without searching on. Without a command word,
    // the command stays what the caller's options hold. Only the first argument can be a command,
    // so options.command is settled before --to is read below.
    if (!arguments.empty() && arguments[0].rfind("-", 0) != 0) {
        const std::string& command = arguments[0];
        if (command == "publish")
            options.command = Command::Publish;
        else if (command == "rollback")
            options.command = Command::Rollback;
        else if (command == "list-releases")
            options.command = Command::ListReleases;
        else if (command == "prune")
            options.command = Command::Prune;
        else if (command == "resign")
            options.command = Command::Resign;
        else if (command == "sign-keys")
            options.command = Command::SignKeys;
        else if (command == "rotate-root")
            options.command = Command::RotateRoot;
        else if (command == "show-keys")
            options.command = Command::ShowKeys;
        else if (command == "push")
            options.command = Command::Push;
        else if (command == "rollout")
            options.command = Command::Rollout;
        else if (command == "verify")
            options.command = Command::Verify;
        else if (command == "diff")
            options.command = Command::Diff;
        else if (command == "promote")
            options.command = Command::Promote;

        else {
            error = "unknown command " + command;
            return false;
        }
        i = 1;
    }
    bool keepGiven = false;
    for (; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Returns at once, before the checks for required options, so --help works on its own or
        // after an incomplete command line. An option waiting for a value takes it first: --out
        // --help makes --help the tree's path.
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        if (name == "--version") {
            options.version = true;
            return true;
        }
        // Options without a value: the pointer picks the field to set, and null means that the
        // argument is looked up below as an option with a value.
        bool* flag = name == "--replace"       ? &options.replace
                     : name == "--set-servers" ? &options.setServers
                     : name == "--dry-run"     ? &options.dryRun
                     : name == "--no-wait"     ? &options.noWait
                     : name == "--quiet"       ? &options.quiet
                     : name == "--json"        ? &options.json
                     : name == "--unsigned"    ? &options.unsignedLists
                     : name == "--halt"        ? &options.halt
                                               : nullptr;
        if (flag) {
            *flag = true;
            continue;
        }
        // Comes before the name is looked up, so an unknown option at the very end is also
        // reported as one without its value.
        if (i + 1 >= arguments.size()) {
            error = "missing value for " + name;
            return false;
        }
        // Takes the next argument whatever it looks like, even when it begins with '-', and moves
        // i past it.
        const std::string& value = arguments[++i];
        unsigned number = 0;
        if (name == "--release") {
            options.release = value;
        } else if (name == "--out") {
            options.out = value;
        } else if (name == "--branch") {
            options.branch = value;
        } else if (name == "--files-url") {
            options.filesUrl = withoutTrailingSlash(value);
        } else if (name == "--server") {
            options.servers.push_back(withoutTrailingSlash(value));
        } else if (name == "--may-be-modified") {
            options.mayBeModified.push_back(value);
        } else if (name == "--remove") {
            options.remove.push_back(value);
        } else if (name == "--release-id" || (name == "--to" && options.command != Command::Push)) {
            // --to is a release id for rollback and diff, a share or percentage for rollout and a
            // branch for promote; later code tells them apart by the command. For push it is a
            // remote and is handled further down. --release-id fills the same field, so of the two
            // the last one wins.
            options.releaseId = value;
        } else if (name == "--keep" && parseNumber(value, 1000000, number)) {
            // The numeric options test their value inside the condition. --keep abc fails there,
            // matches none of the later names and ends at the list of numeric names near the end,
            // which reports a bad number.
            options.keep = number;
            keepGiven = true;
        } else if (name == "--deltas" && parseNumber(value, 16, number)) {
            options.deltas = number;
        } else if (name == "--nginx-port" && parseNumber(value, 65535, number) && number > 0) {
            options.nginx.port = number;
        } else if (name == "--nginx-certificate") {
            options.nginx.certificate = value;
        } else if (name == "--nginx-key") {
            options.nginx.key = value;
        } else if (name == "--nginx-server-name") {
            options.nginx.serverName = value;
        } else if (name == "--signing-key") {
            options.signingKey = value;
        } else if (name == "--expires-in" && parseNumber(value, 36500, number) && number > 0) {
            // Widened before multiplying: the most allowed, 36500 days, is 3153600000 seconds, too
            // many for a signed 32-bit integer. 30 days give 2592000.
            options.expiresInSeconds = std::int64_t{number} * 24 * 60 * 60;
        } else if (name == "--make-key") {
            options.makeKey = value;
        } else if (name == "--make-root-key") {
            options.makeRootKey = value;
        } else if (name == "--root-key") {
            options.rootKeys.push_back(value);
        } else if (name == "--list-key") {
            options.listKeys.push_back(value);
        } else if (name == "--new-root") {
            options.newRoots.push_back(value);
        } else if (name == "--threshold" && parseNumber(value, 16, number) && number > 0) {
            options.threshold = number;
        } else if ((name == "--to" && options.command == Command::Push) ||
                   (name == "--remote" && options.command == Command::Verify)) {
            // Needs the right command as well as the name: --remote with a command other than
            // verify falls through and is reported as an unknown option.
            options.remotes.push_back(value);
        } else if (name == "--edge-origin") {
            options.edgeOrigin = value;
        } else if (name == "--edge-cache") {
            options.edgeCache = value;
        } else if (name == "--grace-hours" && parseNumber(value, 24 * 3650, number)) {
            // The limit of 24 * 3650 hours is 87600, or 315360000 seconds. 24 hours give 86400,
            // and 0 is accepted, unlike for --expires-in.
            options.graceSeconds = std::int64_t{number} * 60 * 60;
        } else if (name == "--zstd-level" && parseNumber(value, 19, number)) {
            options.zstdLevel = static_cast<int>(number);
        } else if (name == "--product") {
            options.product = value;
        } else if (name == "--from") {
            options.from = value;
        } else if (name == "--rollout" && parseNumber(value, 100, number)) {
            options.rollout = number;
        } else if (name == "--keep" || name == "--deltas" || name == "--nginx-port" ||
                   name == "--grace-hours" || name == "--expires-in" || name == "--threshold" ||
                   name == "--rollout" || name == "--zstd-level") {
            // The condition repeats the names of the options that parse a number above. One left
            // out of it would have its bad value reported as an unknown option; as it is, --deltas
            // 17 gives "bad number for --deltas: 17".
            error = "bad number for " + name + ": " + value;
            return false;
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    // An empty text means that all rules hold, and assigning it also clears whatever the caller
    // had left in error.
    error = requiredMissing(options, keepGiven);
    return error.empty();
}

}  // namespace publish
