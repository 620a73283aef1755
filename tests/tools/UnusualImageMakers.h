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

inline constexpr const char* random_data = "head -c 1048576 /dev/urandom > \"$ISO\"";

// Rock Ridge child links spoiled to lead back up their own chain: genisoimage relocates the eighth
// level of a/a/... (or d1/d2/...) and its placeholder is pointed at /A (at /D1, another name).
inline constexpr const char* child_link_loop =
    "mkdir -p \"$SRC/a/a/a/a/a/a/a/a/a\" && echo loop > \"$SRC/a/a/a/a/a/a/a/a/a/f.txt\" && "
    "genisoimage -quiet -input-charset utf-8 -R -J -o \"$ISO\" \"$SRC\" && "
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" child-link /A";
inline constexpr const char* child_link_to_ancestor_renamed =
    "mkdir -p \"$SRC/d1/d2/d3/d4/d5/d6/d7/d8/d9\" && echo deep > \"$SRC/d1/d2/d3/d4/d5/d6/d7/d8/d9/e.txt\" && "
    "genisoimage -quiet -input-charset utf-8 -R -J -o \"$ISO\" \"$SRC\" && "
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" child-link /D1";

// Directory flag bits that lie, and descriptor fields other readers look past.
inline constexpr const char* rock_ridge_file_flagged_folder =
    "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" set-dir-flag /A.TXT\\;1";
inline constexpr const char* iso9660_file_flagged_folder =
    "genisoimage -quiet -o \"$ISO\" \"$SRC\" && python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" set-dir-flag "
    "/A.TXT\\;1";
inline constexpr const char* root_length_huge =
    "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-length 2147483647";
inline constexpr const char* block_size_zero = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
                                               "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" block-size 0";

inline constexpr const char* fifo = "mkfifo \"$ISO\"";

} // namespace unusual_images
