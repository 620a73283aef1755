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

// Warnings that must say no more than is true.
// A 512 KiB appended partition (random, so its first and last blocks hold data).
inline constexpr const char* appended_partition_512k =
    "head -c 524288 /dev/urandom > part.img && "
    "xorriso -as mkisofs -R -J -append_partition 2 0xef part.img -o \"$ISO\" \"$SRC\" 2>/dev/null";

// Every record of sub/b.bin (ISO 9660 and Joliet) pointed at block 0x100000, far past the end of
// an image of full length.
inline constexpr const char* record_past_end =
    "genisoimage -quiet -input-charset utf-8 -R -J -o \"$ISO\" \"$SRC\"\n"
    "python3 - \"$ISO\" <<'PY'\n"
    "import struct, sys\n"
    "d = bytearray(open(sys.argv[1], 'rb').read())\n"
    "for ident in (b'B.BIN;1', 'b.bin'.encode('utf-16-be')):\n"
    "    i = d.find(bytes([len(ident)]) + ident)\n"
    "    d[i - 30:i - 22] = struct.pack('<I', 0x100000) + struct.pack('>I', 0x100000)\n"
    "open(sys.argv[1], 'wb').write(d)\n"
    "PY";

// The Joliet record of sub/b.bin alone pointed at block 20; its ISO 9660 record is whole.
inline constexpr const char* joliet_record_damaged =
    "genisoimage -quiet -input-charset utf-8 -R -J -o \"$ISO\" \"$SRC\"\n"
    "python3 - \"$ISO\" <<'PY'\n"
    "import struct, sys\n"
    "d = bytearray(open(sys.argv[1], 'rb').read())\n"
    "ident = 'b.bin'.encode('utf-16-be')\n"
    "i = d.find(bytes([len(ident)]) + ident)\n"
    "d[i - 30:i - 22] = struct.pack('<I', 20) + struct.pack('>I', 20)\n"
    "open(sys.argv[1], 'wb').write(d)\n"
    "PY";

// The primary volume descriptor's volume size cut to the block where a.txt, the first file's
// data, starts: the folders lie inside the volume, every file's data past it.
inline constexpr const char* volume_size_too_small =
    "genisoimage -quiet -input-charset utf-8 -R -J -o \"$ISO\" \"$SRC\"\n"
    "python3 - \"$ISO\" <<'PY'\n"
    "import struct, sys\n"
    "d = bytearray(open(sys.argv[1], 'rb').read())\n"
    "i = d.find(b'\\x07A.TXT;1')\n"
    "d[16 * 2048 + 80:16 * 2048 + 88] = d[i - 30:i - 22]\n"
    "open(sys.argv[1], 'wb').write(d)\n"
    "PY";

// Extended attributes (a.txt) and an ACL (run.sh) in AAIP entries; MD5 checksums of every file.
inline constexpr const char* xattrs_and_acl =
    "xorriso -outdev \"$ISO\" -xattr on -acl on -map \"$SRC\" / -setfattr user.color blue /a.txt -- "
    "-setfacl u:1234:rw- /run.sh -- -commit 2>/dev/null";
inline constexpr const char* md5_checksums = "xorriso -outdev \"$ISO\" -md5 on -map \"$SRC\" / -commit 2>/dev/null";
// A hybrid whose UDF part is damaged (damage_udf.py names the kinds); its other trees are whole.
inline constexpr const char* udf_bad_file_entry_checksum =
    "genisoimage -quiet -input-charset utf-8 -udf -R -J -o \"$ISO\" \"$SRC\"\n"
    "python3 \"$TOOLS\"/damage_udf.py \"$ISO\" file_entry_tag_checksum";
inline constexpr const char* udf_folder_loop =
    "genisoimage -quiet -input-charset utf-8 -udf -R -J -o \"$ISO\" \"$SRC\"\n"
    "python3 \"$TOOLS\"/damage_udf.py \"$ISO\" folder_loop";

// UDF in 512-byte blocks, as mkudffs lays it out for hard disks and USB sticks.
inline constexpr const char* mkudffs_hard_disk =
    "truncate -s 20M \"$ISO\"; mkudffs --media-type=hd \"$ISO\" >/dev/null";
// UDF alone, with files, whose recognition sequence is spoiled (BEA01 and NSR03): only the anchor
// at block 256 finds the volume.
inline constexpr const char* mkudffs_recognition_sequence_spoiled =
    "truncate -s 2M \"$ISO\"; mkudffs --media-type=dvd \"$ISO\" >/dev/null\n"
    "python3 \"$TOOLS\"/add_udf_files.py \"$ISO\"\n"
    "printf XXXXX | dd of=\"$ISO\" bs=1 seek=32769 conv=notrunc status=none\n"
    "printf XXXXX | dd of=\"$ISO\" bs=1 seek=34817 conv=notrunc status=none";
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
// zisofs whose ZF entry of sub/b.bin gives a header of 1020 bytes and blocks of 2^0 bytes, and whose
// record gives a size far past the end of the image (its little-endian half): the data's own
// header is sound.
inline constexpr const char* zisofs_fields_spoiled =
    "xorriso -outdev \"$ISO\" -map \"$SRC\" / -set_filter_r --zisofs / -- -commit 2>/dev/null\n"
    "python3 -c 'import sys; p=sys.argv[1]; d=bytearray(open(p,\"rb\").read()); i=d.find(b\"ZF\\x10\\x01pz\")\n"
    "while int.from_bytes(d[i+8:i+12],\"little\") != 70000: i=d.find(b\"ZF\\x10\\x01pz\", i+1)\n"
    "d[i+6:i+8]=b\"\\xff\\x00\"; r=d.find(b\"\\x07B.BIN;1\")-32; d[r+13]=0x7f; open(p,\"wb\").write(d)' \"$ISO\"";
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
