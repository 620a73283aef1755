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

// Extraction that goes on past an entry it cannot write.
// A Rock Ridge name of 200 Latin-1 bytes (400 in UTF-8, over the 255 a Linux name takes); no
// Joliet, so that the Rock Ridge name is the one written.
inline constexpr const char* latin1_long_name =
    ": > \"$SRC/$(printf 'x%.0s' $(seq 200))\"; xorriso -as mkisofs -R -o \"$ISO\" \"$SRC\" 2>/dev/null\n"
    "python3 -c 'import sys; p=sys.argv[1]; d=bytearray(open(p,\"rb\").read()); i=d.find(b\"NM\")\n"
    "while i >= 0:\n"
    "    n=d[i+2]\n"
    "    if n > 5 and d[i+3] == 1 and set(d[i+5:i+n]) == {0x78}: d[i+5:i+n]=b\"\\xe9\"*(n-5)\n"
    "    i=d.find(b\"NM\", i+1)\n"
    "open(p,\"wb\").write(d)' \"$ISO\"";

// zisofs with the compressed data of sub/b.bin (70000 bytes) spoiled.
inline constexpr const char* damaged_zisofs =
    "xorriso -outdev \"$ISO\" -map \"$SRC\" / -set_filter_r --zisofs / -- -commit 2>/dev/null\n"
    "python3 -c 'import sys; p=sys.argv[1]; d=bytearray(open(p,\"rb\").read());"
    " m=bytes.fromhex(\"37e45396c9dbd607\"); i=d.find(m)\n"
    "while int.from_bytes(d[i+8:i+12],\"little\") != 70000: i=d.find(m, i+1)\n"
    "b=int.from_bytes(d[i+16:i+20],\"little\"); d[i+b:i+b+64]=b\"\\xff\"*64; open(p,\"wb\").write(d)' \"$ISO\"";

} // namespace unusual_images
