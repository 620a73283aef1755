#pragma once

// Bash snippets that make the unusual images both isotool's table and the window's test open.
// Each runs in a scratch folder: $SRC holds a small tree (a.txt, run.sh, sub/b.bin of 70000
// bytes, sub/deep/c.txt) to build from, $TOOLS is tests/tools; the snippet writes the image to $ISO.
namespace unusual_images {

// Names plain ISO 9660 shortens: the folder is found by its file, the empty file is not lost.
inline constexpr const char* joliet_hide_joliet =
    "mkdir \"$SRC/a long folder name\" && echo in > \"$SRC/a long folder name/inner file.txt\" && "
    ": > \"$SRC/an empty file\" && "
    "genisoimage -quiet -input-charset utf-8 -J -hide-joliet a.txt -hide-joliet deep -o \"$ISO\" \"$SRC\"";

inline constexpr const char* hfs = "genisoimage -quiet -input-charset iso8859-1 -hfs -o \"$ISO\" \"$SRC\"";

inline constexpr const char* zisofs2 =
    "xorriso -outdev \"$ISO\" -map \"$SRC\" / -zisofs version_2=on -set_filter_r --zisofs / -- -commit";

// zisofs2 with the compressor of its one compressed file (sub/b.bin) renamed to one nobody reads.
inline constexpr const char* zisofs2_unknown_compressor =
    "xorriso -outdev \"$ISO\" -map \"$SRC\" / -zisofs version_2=on -set_filter_r --zisofs / -- -commit\n"
    "python3 -c 'import sys; p=sys.argv[1]; d=open(p,\"rb\").read(); i=d.index(b\"ZF\\x10\\x02PZ\");"
    " open(p,\"wb\").write(d[:i+4]+b\"XZ\"+d[i+6:])' \"$ISO\"";

inline constexpr const char* mkudffs_cdrw = "truncate -s 6M \"$ISO\"; mkudffs --media-type=cdrw \"$ISO\" >/dev/null";

// No tool writes ISO 9660 beside sparable UDF: the partition map of a hybrid is made so by hand.
inline constexpr const char* iso9660_beside_sparable_udf =
    "genisoimage -quiet -input-charset utf-8 -J -udf -o \"$ISO\" \"$SRC\"\n"
    "python3 \"$TOOLS\"/make_udf_sparable.py \"$ISO\"";

// Mixed-case names beside Rock Ridge that cannot be read: its SP entry skips past every entry of
// every record, or has spoiled check bytes, or a spoiled length.
#define TV_MIXED_CASE_ROCK_RIDGE_SPOILED(kind)                                                                         \
    "mkdir -p \"$SRC/Mixed_Case\" && echo mixed > \"$SRC/Mixed_Case/LowerUpper.Txt\"\n"                                \
    "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null\n"                                                     \
    "python3 \"$TOOLS\"/spoil_rock_ridge.py " kind " \"$ISO\""
inline constexpr const char* rock_ridge_sp_skip_spoiled = TV_MIXED_CASE_ROCK_RIDGE_SPOILED("sp-skip");
inline constexpr const char* rock_ridge_sp_check_spoiled = TV_MIXED_CASE_ROCK_RIDGE_SPOILED("sp-check");
inline constexpr const char* rock_ridge_sp_length_spoiled = TV_MIXED_CASE_ROCK_RIDGE_SPOILED("sp-length");
#undef TV_MIXED_CASE_ROCK_RIDGE_SPOILED

inline constexpr const char* random_data = "head -c 1048576 /dev/urandom > \"$ISO\"";

} // namespace unusual_images
