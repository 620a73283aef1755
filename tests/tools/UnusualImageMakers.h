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
// An extended attribute on the root folder alone, which its dot record's Rock Ridge data carries.
inline constexpr const char* root_xattr =
    "xorriso -outdev \"$ISO\" -xattr on -map \"$SRC\" / -setfattr user.color blue / -- -commit 2>/dev/null";
inline constexpr const char* md5_checksums = "xorriso -outdev \"$ISO\" -md5 on -map \"$SRC\" / -commit 2>/dev/null";
// A hybrid whose UDF part is damaged (damage_udf.py names the kinds); its other trees are whole.
inline constexpr const char* udf_bad_file_entry_checksum =
    "genisoimage -quiet -input-charset utf-8 -udf -R -J -o \"$ISO\" \"$SRC\"\n"
    "python3 \"$TOOLS\"/damage_udf.py \"$ISO\" file_entry_tag_checksum";
inline constexpr const char* udf_folder_loop =
    "genisoimage -quiet -input-charset utf-8 -udf -R -J -o \"$ISO\" \"$SRC\"\n"
    "python3 \"$TOOLS\"/damage_udf.py \"$ISO\" folder_loop";

// UDF alone (genisoimage's primary descriptor made one readers pass by), damaged by damage_udf.py.
#define TV_UDF_ALONE_DAMAGED(kind)                                                                                     \
    "genisoimage -quiet -input-charset utf-8 -udf -o \"$ISO\" \"$SRC\"\n"                                              \
    "python3 \"$TOOLS\"/damage_udf.py \"$ISO\" " kind "\n"                                                             \
    "printf '\\003' | dd of=\"$ISO\" bs=1 seek=32768 conv=notrunc status=none"
inline constexpr const char* udf_alone_file_entry_damaged = TV_UDF_ALONE_DAMAGED("file_entry_tag_checksum");
inline constexpr const char* udf_alone_folder_twice = TV_UDF_ALONE_DAMAGED("folder_twice");
inline constexpr const char* udf_alone_folder_loop = TV_UDF_ALONE_DAMAGED("folder_loop");
inline constexpr const char* udf_alone_name_odd_length = TV_UDF_ALONE_DAMAGED("name_odd_length");
inline constexpr const char* udf_alone_name_compression_id = TV_UDF_ALONE_DAMAGED("name_compression_id");
inline constexpr const char* udf_alone_identifier_tag = TV_UDF_ALONE_DAMAGED("identifier_tag");
inline constexpr const char* udf_alone_file_entry_location = TV_UDF_ALONE_DAMAGED("file_entry_location");
inline constexpr const char* udf_alone_file_type_unspecified = TV_UDF_ALONE_DAMAGED("file_entry_type_unspecified");
inline constexpr const char* udf_alone_file_entry_icb_strategy = TV_UDF_ALONE_DAMAGED("file_entry_icb_strategy");
inline constexpr const char* udf_alone_folder_length_short = TV_UDF_ALONE_DAMAGED("folder_length_short");
inline constexpr const char* udf_alone_empty_file_typed_folder = TV_UDF_ALONE_DAMAGED("empty_file_typed_folder");
inline constexpr const char* udf_alone_root_ad_type_reserved = TV_UDF_ALONE_DAMAGED("root_ad_type_reserved");
inline constexpr const char* udf_alone_folder_ad_type_unsound = TV_UDF_ALONE_DAMAGED("folder_ad_type_unsound");
#undef TV_UDF_ALONE_DAMAGED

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

// The root's records after an extended attribute record; /sub/deep's record pointing at /sub.
inline constexpr const char* root_with_attribute_record =
    "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" attribute-record /";
// Attribute lengths that cannot be right: the root's and a folder's move their records off their dot
// records (/SUB's onto the next folder's, which lead to another folder above); an ISO 9660 record's
// (a.txt's, in an image shown through Joliet) moves that record's data alone.
inline constexpr const char* root_attribute_length_spoiled =
    "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" attribute-length / 255";
inline constexpr const char* folder_attribute_length_spoiled =
    "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" attribute-length /SUB 1";
inline constexpr const char* iso_file_attribute_length_spoiled =
    "genisoimage -quiet -J -o \"$ISO\" \"$SRC\" && "
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" attribute-length /A.TXT\\;1 1";
inline constexpr const char* folder_record_leads_back_up =
    "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" share-extent /SUB/DEEP /SUB";
inline constexpr const char* block_size_512 = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
                                              "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" block-size 512";

inline constexpr const char* fifo = "mkfifo \"$ISO\"";

// Names a save without Rock Ridge writes otherwise: plain ISO 9660 of level 4 keeps 'a b.txt',
// 'RUN*.SH', one of 47 characters and a Latin-1 name, which a save maps to A-Z 0-9 _ in at most 30
// (a name beyond ASCII to a generated one); genisoimage's long Joliet names hold up to 103 units, a
// save's 64.
inline constexpr const char* iso9660_level4_names = "mkdir n && printf 1 > 'n/a b.txt' && printf 2 > 'n/RUN*.SH' && "
                                                    "printf 3 > n/a_name_of_more_than_thirty_one_characters.txt && "
                                                    "genisoimage -quiet -iso-level 4 -o \"$ISO\" n 2>/dev/null";
inline constexpr const char* iso9660_latin1_name =
    "mkdir n && printf 4 > \"n/caf$(printf '\\351').bin\" && genisoimage -quiet -iso-level 4 -o \"$ISO\" n 2>/dev/null";
inline constexpr const char* joliet_long_name =
    "mkdir n && printf 1 > \"n/$(printf 'n%.0s' $(seq 70)).txt\" && printf 2 > n/short.txt && "
    "genisoimage -quiet -J -joliet-long -o \"$ISO\" n 2>/dev/null";

// genisoimage relocates the eighth level of d1/d2/...; its placeholder's child link is pointed past
// the end of the image, or at a file, or the relocated folder loses its dot record.
#define TV_RELOCATED_AND_SPOILED(how)                                                                                  \
    "mkdir -p \"$SRC/d1/d2/d3/d4/d5/d6/d7/d8/d9\" && echo deep > \"$SRC/d1/d2/d3/d4/d5/d6/d7/d8/d9/e.txt\" && "        \
    "genisoimage -quiet -input-charset utf-8 -R -J -o \"$ISO\" \"$SRC\" && "                                           \
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" " how
inline constexpr const char* child_link_past_the_end = TV_RELOCATED_AND_SPOILED("child-link-block 1048576");
inline constexpr const char* child_link_into_a_file = TV_RELOCATED_AND_SPOILED("child-link /A.TXT\\;1");
inline constexpr const char* relocated_folder_without_dot = TV_RELOCATED_AND_SPOILED("spoil-moved-dot -");
#undef TV_RELOCATED_AND_SPOILED
// xorriso relocates the eighth level of l1/l2/... into the root, as /deep; that folder loses its dot record.
inline constexpr const char* relocated_into_the_root_without_dot =
    "mkdir -p \"$SRC/l1/l2/l3/l4/l5/l6/l7/deep/l9\" && echo f > \"$SRC/l1/l2/l3/l4/l5/l6/l7/deep/l9/f.txt\" && "
    "xorriso -as mkisofs -R -J -rr_reloc_dir / -o \"$ISO\" \"$SRC\" 2>/dev/null && "
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" spoil-moved-dot -";

// A folder and a FIFO under one Rock Ridge name: the FIFO's NM is changed from "fifx" to "fifo".
inline constexpr const char* folder_and_fifo_of_one_name =
    "mkdir \"$SRC/fifo\" && echo in > \"$SRC/fifo/in.txt\" && mkfifo \"$SRC/fifx\" && "
    "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
    "perl -0777 -pi -e 's/NM\\x09\\x01\\x00fifx/NM\\x09\\x01\\x00fifo/' \"$ISO\"";

// The volume size too small, and the image ending where its last file's data (sub/deep/c.txt) does.
inline constexpr const char* volume_too_small_ending_at_its_last_file =
    "genisoimage -quiet -input-charset utf-8 -R -J -o \"$ISO\" \"$SRC\"\n"
    "python3 - \"$ISO\" <<'PY'\n"
    "import sys\n"
    "d = bytearray(open(sys.argv[1], 'rb').read())\n"
    "i = d.find(b'\\x07A.TXT;1')\n"
    "d[16 * 2048 + 80:16 * 2048 + 88] = d[i - 30:i - 22]\n"
    "c = d.find(b'\\x07C.TXT;1')\n"
    "end = int.from_bytes(d[c - 30:c - 26], 'little') * 2048 + int.from_bytes(d[c - 22:c - 18], 'little')\n"
    "open(sys.argv[1], 'wb').write(d[:end])\n"
    "PY";

// A file of two fragments (the records of a.bin and b.bin made one multi-extent file /A.BIN) whose
// second fragment lies past the end of a whole image.
inline constexpr const char* fragment_past_end =
    "mkdir m && head -c 3000 /dev/urandom > m/a.bin && head -c 3000 /dev/urandom > m/b.bin && "
    "genisoimage -quiet -o \"$ISO\" m\n"
    "python3 - \"$ISO\" <<'PY'\n"
    "import struct, sys\n"
    "d = bytearray(open(sys.argv[1], 'rb').read())\n"
    "a, b = d.find(b'\\x07A.BIN;1'), d.find(b'\\x07B.BIN;1')\n"
    "d[a - 7] |= 0x80\n"
    "d[b + 1:b + 8] = b'A.BIN;1'\n"
    "d[b - 30:b - 22] = struct.pack('<I', 0x100000) + struct.pack('>I', 0x100000)\n"
    "open(sys.argv[1], 'wb').write(d)\n"
    "PY";
// Joliet alone, the Joliet name of a.txt spoilt so that it cannot be decoded whole: its first unit a
// lone surrogate, or its identifier a byte short (genisoimage writes "a.txt" in 10 bytes, no version).
#define TV_JOLIET_NAME_SPOILT(from, to)                                                                                \
    "genisoimage -quiet -input-charset utf-8 -J -o \"$ISO\" \"$SRC\"\n"                                                \
    "python3 -c 'import sys; p=sys.argv[1]; d=open(p,\"rb\").read(); f=" from "; assert d.count(f) == 1;"              \
    " open(p,\"wb\").write(d.replace(f, " to "))' \"$ISO\""
inline constexpr const char* joliet_lone_surrogate =
    TV_JOLIET_NAME_SPOILT("\"a.txt\".encode(\"utf-16-be\")", "b\"\\xd8\\x00\" + f[2:]");
inline constexpr const char* joliet_odd_byte_count =
    TV_JOLIET_NAME_SPOILT("b\"\\x0a\" + \"a.txt\".encode(\"utf-16-be\")", "b\"\\x09\" + f[1:]");
#undef TV_JOLIET_NAME_SPOILT

// Rock Ridge in its long forms: a.txt's TF entry with 17-byte dates; a.txt under a Rock Ridge name of
// 1100 bytes over several NM entries, which pycdlib writes (xorriso cuts it to 255 when reading).
inline constexpr const char* rock_ridge_tf_long_form = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null\n"
                                                       "python3 \"$TOOLS\"/spoil_rock_ridge.py tf-long \"$ISO\" a.txt";
inline constexpr const char* rock_ridge_name_over_1024_bytes =
    "/usr/bin/python3 - \"$ISO\" \"$SRC\" <<'PY'\n"
    "import pycdlib, sys\n"
    "iso = pycdlib.PyCdlib(); iso.new(rock_ridge='1.09')\n"
    "iso.add_file(sys.argv[2] + '/a.txt', '/A.TXT;1', rr_name='n' * 1100)\n"
    "iso.add_file(sys.argv[2] + '/run.sh', '/RUN.SH;1', rr_name='run.sh')\n"
    "iso.write(sys.argv[1])\n"
    "PY";

// Debian's grub-rescue-cdrom.iso with its El Torito boot catalog damaged (patch_iso_fields.py's kinds).
inline constexpr const char* grub_rescue = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso";
#define TV_GRUB_RESCUE_WITH_BOOT_CATALOG(kind)                                                                         \
    "cp /usr/lib/grub-rescue/grub-rescue-cdrom.iso \"$ISO\" && "                                                       \
    "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" boot-catalog " kind
inline constexpr const char* boot_catalog_checksum = TV_GRUB_RESCUE_WITH_BOOT_CATALOG("checksum");
inline constexpr const char* boot_catalog_key = TV_GRUB_RESCUE_WITH_BOOT_CATALOG("key");
inline constexpr const char* boot_catalog_zeroed = TV_GRUB_RESCUE_WITH_BOOT_CATALOG("zeroed");
inline constexpr const char* boot_catalog_past_end = TV_GRUB_RESCUE_WITH_BOOT_CATALOG("past-end");
#undef TV_GRUB_RESCUE_WITH_BOOT_CATALOG

} // namespace unusual_images
