// The table of unusual and damaged images: how each is made, which reader is its reference, and
// what isotool's list, extract and copy must give for it.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "UnusualImageMakers.h"

namespace unusual_rows {
struct Row {
    const char* name;
    // bash, run as those of UnusualImageMakers.h are.
    const char* make;
    // The independent reader whose view of the original the copy must keep: "xorriso", "7z", or ""
    // for none (an image no other tool reads either).
    const char* oracle;
    int list_status = 0;
    std::vector<std::string> list_says = {}; // each must appear in list's standard error
    int extract_status = 0;
    std::vector<std::string> extract_says = {};
    std::vector<std::string> extract_writes = {}; // files extract must write whatever else fails
    int copy_status = 0;
    std::vector<std::string> copy_says = {};
    const char* needs = "";  // a command (or, by absolute path, a file) the row needs beyond xorriso and genisoimage
    bool copy_quiet = false; // copy must warn of nothing
    const char* never_says = ""; // must appear in none of the three outputs
    // Where given: the files the extraction holds, and extracted from the copy too, each as
    // {path there, path in $SRC} byte for byte (an empty path in $SRC: an empty file).
    std::vector<std::pair<std::string, std::string>> extracts = {};
};

// $SRC with the Rock Ridge names of a.txt and sub unusable: they go by their ISO 9660 names.
inline const std::vector<std::pair<std::string, std::string>> iso9660_named_a_and_sub = {
    {"/A.TXT", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/SUB/b.bin", "/sub/b.bin"}, {"/SUB/deep/c.txt", "/sub/deep/c.txt"}};
// $SRC and a mixed-case file under their Joliet names, as xorriso writes them.
inline const std::vector<std::pair<std::string, std::string>> joliet_named = {
    {"/a.txt", "/a.txt"},
    {"/run.sh", "/run.sh"},
    {"/Mixed_Case/LowerUpper.Txt", "/Mixed_Case/LowerUpper.Txt"},
    {"/sub/b.bin", "/sub/b.bin"},
    {"/sub/deep/c.txt", "/sub/deep/c.txt"}};

inline void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// xorriso's image of $SRC with the NM entries of a.txt and sub spoiled (spoil_rock_ridge.py's kinds).
#define XORRISO_WITH_SPOILED_NM(kind)                                                                                  \
    "xorriso -outdev \"$ISO\" -joliet on -map \"$SRC\" / >/dev/null 2>&1\n"                                            \
    "python3 \"$TOOLS\"/spoil_rock_ridge.py " kind " \"$ISO\" a.txt sub"

// clang-format off
inline const Row rows[] = {
    {.name = "xorriso_rock_ridge_joliet",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\"",
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "xorriso_padded_with_zeros",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" && truncate -s +1M \"$ISO\"",
     .oracle = "xorriso",
     .copy_quiet = true},
    // One file as a chain of 1,000 multi-extent records (2 MB): each record links in a few steps.
    {.name = "genisoimage_chain_of_1000_fragments",
     .make = "mkdir chain && python3 -c 'for i in range(1000): open(\"chain/F%04d\" % i, \"wb\").write(bytes([i % 251]) * 2048)'"
             " && genisoimage -quiet -o \"$ISO\" chain && python3 \"$TOOLS\"/chain_fragments.py \"$ISO\"",
     .oracle = "xorriso",
     .copy_quiet = true},
    // What the open leaves out, list and extract say as copy does.
    {.name = "xorriso_symbolic_link",
     .make = "ln -s a.txt \"$SRC/link\" && xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\"",
     .oracle = "xorriso",
     .list_says = {"1 symbolic link, device, FIFO or socket is not kept"},
     .extract_says = {"1 symbolic link, device, FIFO or socket is not kept"},
     .copy_says = {"1 symbolic link, device, FIFO or socket is not kept"}},
    // Entries a name space that is not shown holds alone: the save cannot keep them, so copy
    // names them; list and extract, which read the shown one only, do not look.
    {.name = "genisoimage_joliet_hide_joliet",
     .make = unusual_images::joliet_hide_joliet,
     .oracle = "xorriso",
     .copy_says = {"3 entries are held only in the image's ISO 9660 names", "'/A.TXT', '/SUB/DEEP', "
                   "'/SUB/DEEP/C.TXT'"}},
    {.name = "genisoimage_rock_ridge_joliet_hide",
     .make = "genisoimage -quiet -input-charset utf-8 -R -J -hide run.sh -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .copy_says = {"1 entry is held only in the image's Joliet names", "'/run.sh'"},
     .needs = "7z"},
    // Folders Rock Ridge relocates are matched where their child links put them.
    {.name = "genisoimage_rock_ridge_relocated_joliet",
     .make = "mkdir -p \"$SRC/d1/d2/d3/d4/d5/d6/d7/d8/d9\" && : > \"$SRC/d1/d2/d3/d4/d5/d6/d7/d8/d9/empty\" && "
             "genisoimage -quiet -input-charset utf-8 -R -J -o \"$ISO\" \"$SRC\"",
     .oracle = "7z", // xorriso shows the relocation folder itself
     .needs = "7z",
     .copy_quiet = true},
    // Held by both Joliet and UDF, counted once.
    {.name = "genisoimage_rock_ridge_joliet_udf_hide",
     .make = "genisoimage -quiet -input-charset utf-8 -R -J -udf -hide run.sh -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .copy_says = {"1 entry is held only in the image's Joliet names", "'/run.sh'"},
     .needs = "7z"},
    // genisoimage's UDF tree follows its Joliet one: hidden from Joliet is ISO 9660 alone.
    {.name = "genisoimage_joliet_udf_hide_joliet",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -hide-joliet a.txt -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .copy_says = {"1 entry is held only in the image's ISO 9660 names", "'/A.TXT'"},
     .needs = "7z"},
    {.name = "genisoimage_joliet_udf_hide_from_iso9660_only",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -hide a.txt -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .needs = "7z",
     .copy_quiet = true},
    // Data outside the file tree, which a rebuilt image does not carry.
    {.name = "genisoimage_hfs",
     .make = unusual_images::hfs,
     .oracle = "xorriso",
     .list_says = {"data outside its files and folders: in its first 16 blocks"},
     .extract_says = {"data outside its files and folders: in its first 16 blocks"},
     .copy_says = {"data outside its files and folders: in its first 16 blocks"}},
    {.name = "xorriso_append_partition",
     .make = "head -c 65536 /dev/urandom > efi.img && "
             "xorriso -as mkisofs -R -J -append_partition 2 0xef efi.img -o \"$ISO\" \"$SRC\"",
     .oracle = "xorriso",
     .list_says = {"in its first 16 blocks", "bytes after the end of its volume"},
     .extract_says = {"bytes after the end of its volume"},
     .copy_says = {"in its first 16 blocks", "bytes after the end of its volume"}},
    {.name = "grub_rescue_hybrid_mbr",
     .make = "cp /usr/lib/grub-rescue/grub-rescue-cdrom.iso \"$ISO\"",
     .oracle = "xorriso",
     .list_says = {"El Torito boot records", "in its first 16 blocks"},
     .extract_says = {"El Torito boot records", "in its first 16 blocks"},
     .copy_says = {"El Torito boot records", "in its first 16 blocks"},
     .needs = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso"}, // Debian's grub-rescue-pc
    {.name = "genisoimage_joliet_udf",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -o \"$ISO\" \"$SRC\"",
     .oracle = "7z"},
    // Two records under one name in a folder: the second is left out, and said to be.
    {.name = "genisoimage_joliet_twins",
     .make = "printf one > \"$SRC/a;b.txt\"; printf two > \"$SRC/a_b.txt\"\n"
             "genisoimage -quiet -input-charset utf-8 -J -o \"$ISO\" \"$SRC\"",
     .oracle = "7z",
     .list_says = {"1 entry was left out because it is a second entry stored under that name: '/a_b.txt'"},
     .copy_says = {"1 entry was left out because it is a second entry stored under that name: '/a_b.txt'"},
     .never_says = "cannot be used on this system"},
    {.name = "iso9660_twins",
     .make = "printf beta > \"$SRC/b.txt\"; genisoimage -quiet -o \"$ISO\" \"$SRC\"\n"
             "perl -0777 -pi -e 's/\\x07B\\.TXT;1/\\x07A.TXT;1/' \"$ISO\"",
     .oracle = "7z",
     .list_says = {"1 entry was left out because it is a second entry stored under that name: '/A.TXT'"},
     .copy_says = {"1 entry was left out because it is a second entry stored under that name: '/A.TXT'. The "
                   "saved image will not contain it."},
     .never_says = "cannot be used on this system"},
    {.name = "rock_ridge_twins",
     .make = "printf beta > \"$SRC/b.txt\"; genisoimage -quiet -R -o \"$ISO\" \"$SRC\"\n"
             "perl -0777 -pi -e 's/NM\\x0a\\x01\\x00b\\.txt/NM\\x0a\\x01\\x00a.txt/' \"$ISO\"",
     .oracle = "", // xorriso shows the twin under a name of its own making ("a______.txt")
     .list_says = {"1 entry was left out because it is a second entry stored under that name: '/a.txt'"},
     .copy_says = {"1 entry was left out because it is a second entry stored under that name: '/a.txt'"},
     .never_says = "cannot be used on this system"},
    // One record length of /sub made odd: /sub is read up to it, and named.
    {.name = "damaged_record_length",
     .make = "genisoimage -quiet -R -J -o \"$ISO\" \"$SRC\"\n"
             "perl -0777 -pi -e 's/(.)(.{31}\\x07B\\.BIN;1)/chr(ord($1) + 1) . $2/se' \"$ISO\"",
     .oracle = "xorriso",
     .copy_says = {"'/sub'", "damaged directory record"}},
    {.name = "xorriso_zisofs2",
     .make = unusual_images::zisofs2,
     .oracle = "xorriso"},
    // A compressor the reader does not know costs that file alone, said as such.
    {.name = "zisofs2_unknown_compressor",
     .make = unusual_images::zisofs2_unknown_compressor,
     .oracle = "xorriso",
     .list_says = {"compression is not supported: '/sub/b.bin'"},
     .extract_status = 1,
     .extract_says = {"compression is not supported: '/sub/b.bin'"},
     .copy_says = {"compression is not supported: '/sub/b.bin'"},
     .never_says = "damaged"},
    // Cut short, as by an interrupted download: every file lists, the whole ones extract, a save is refused.
    {.name = "grub_rescue_cut_short",
     .make = "f=/usr/lib/grub-rescue/grub-rescue-cdrom.iso; head -c $(( $(stat -c %s $f) * 6 / 10 )) $f > \"$ISO\"",
     .oracle = "",
     .list_says = {"The image is shorter than it claims", "files lie past its end"},
     .extract_status = 1,
     .extract_says = {"not extracted: '/boot/grub/i386-pc/zstd.mod': its data lies past the end of the image"},
     .copy_status = 1,
     .copy_says = {"The image cannot be saved", "/boot/grub/i386-pc/"},
     .needs = "/usr/lib/grub-rescue/grub-rescue-cdrom.iso"},
    {.name = "own_image_cut_short",
     .make = "\"$ISOTOOL\" build --joliet --rock-ridge \"$SRC\" whole.iso\n"
             "head -c $(( $(stat -c %s whole.iso) - 2048 )) whole.iso > \"$ISO\"",
     .oracle = "",
     .list_says = {"1 file lies past its end and cannot be read: '/sub/deep/c.txt'"},
     .extract_status = 1,
     .extract_says = {"not extracted: '/sub/deep/c.txt'"},
     .copy_status = 1,
     .copy_says = {"1 file lies past the end of the opened image", "/sub/deep/c.txt"}},
    // What cannot be read at all still fails the open, and says where.
    {.name = "own_image_cut_before_its_root_folder",
     .make = "\"$ISOTOOL\" build --joliet --rock-ridge \"$SRC\" whole.iso\nhead -c $(( 2048 * 17 )) whole.iso > \"$ISO\"",
     .oracle = "",
     .list_status = 1,
     .list_says = {"Directory at block", "lies past the end of the image"},
     .extract_status = 1,
     .copy_status = 1,
     .copy_says = {"lies past the end of the image"}},
    // UDF of kinds not read: said plainly, without a hint of damage; beside ISO 9660, passed by.
    {.name = "mkudffs_cdr",
     .make = "mkudffs --media-type=cdr \"$ISO\" 3000 >/dev/null",
     .oracle = "",
     .list_status = 1,
     .list_says = {"virtual partition", "which is not supported"},
     .extract_status = 1,
     .copy_status = 1,
     .needs = "mkudffs",
     .never_says = "corrupted"},
    {.name = "mkudffs_cdrw",
     .make = unusual_images::mkudffs_cdrw,
     .oracle = "",
     .list_status = 1,
     .list_says = {"sparable partition", "which is not supported"},
     .extract_status = 1,
     .copy_status = 1,
     .needs = "mkudffs",
     .never_says = "corrupted"},
    {.name = "mkudffs_dvdrw",
     .make = "truncate -s 6M \"$ISO\"; mkudffs --media-type=dvdrw \"$ISO\" >/dev/null",
     .oracle = "",
     .list_status = 1,
     .list_says = {"sparable partition", "which is not supported"},
     .extract_status = 1,
     .copy_status = 1,
     .needs = "mkudffs",
     .never_says = "corrupted"},
    {.name = "iso9660_beside_sparable_udf",
     .make = unusual_images::iso9660_beside_sparable_udf,
     .oracle = "xorriso",
     .list_says = {"sparable partition", "shown through its Joliet names"},
     .copy_says = {"sparable partition"}},
    {.name = "random_data",
     .make = unusual_images::random_data,
     .oracle = "",
     .list_status = 1,
     .list_says = {"The file is not an ISO 9660 image"},
     .extract_status = 1,
     .extract_says = {"The file is not an ISO 9660 image"},
     .copy_status = 1,
     .copy_says = {"The file is not an ISO 9660 image"}},
    // Warnings that say no more than is true: a partition counted without the zeros after it, a
    // damaged record that is no cut-short image, a record damaged in one name space alone, a volume
    // size too small whose files all save, and what AAIP entries carry.
    {.name = "xorriso_append_partition_counted_without_padding",
     .make = unusual_images::appended_partition_512k,
     .oracle = "xorriso",
     .list_says = {"in 524,288 bytes after the end of its volume"},
     .copy_says = {"in 524,288 bytes after the end of its volume"}},
    {.name = "file_record_past_the_end_of_a_whole_image",
     .make = unusual_images::record_past_end,
     .oracle = "xorriso",
     .list_says = {"1 file was left out because its record is damaged", "'/sub/b.bin'"},
     .extract_status = 1,
     .extract_says = {"1 file was left out because its record is damaged", "'/sub/b.bin'"},
     .copy_says = {"1 file was left out because its record is damaged",
                   "'/sub/b.bin'. The saved image will not contain it."},
     .never_says = "shorter than it claims"},
    {.name = "second_fragment_past_the_end_of_a_whole_image",
     .make = unusual_images::fragment_past_end,
     .oracle = "", // xorriso reads the first fragment alone
     .list_says = {"1 file was left out because its record is damaged", "'/A.BIN'"},
     .extract_status = 1,
     .extract_says = {"not extracted: '/A.BIN'"},
     .copy_says = {"'/A.BIN'. The saved image will not contain it."},
     .never_says = "shorter than it claims"},
    {.name = "joliet_record_alone_damaged",
     .make = unusual_images::joliet_record_damaged,
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "volume_size_too_small",
     .make = unusual_images::volume_size_too_small,
     .oracle = "xorriso",
     .copy_quiet = true,
     .never_says = "after the end of its volume"},
    {.name = "xorriso_xattrs_and_acl",
     .make = unusual_images::xattrs_and_acl,
     .oracle = "xorriso",
     .list_says = {"2 entries carry extended attributes or ACLs", "'/a.txt', '/run.sh'"},
     .copy_says = {"2 entries carry extended attributes or ACLs, which the editor does not keep: '/a.txt', "
                   "'/run.sh'. The saved image will not contain them."},
     .never_says = "MD5"},
    {.name = "xorriso_root_xattr",
     .make = unusual_images::root_xattr,
     .oracle = "xorriso",
     .list_says = {"1 entry carries extended attributes or ACLs", "'/'."},
     .copy_says = {"1 entry carries extended attributes or ACLs, which the editor does not keep: '/'. The saved "
                   "image will not contain them."},
     .never_says = "MD5"},
    {.name = "xorriso_md5_checksums",
     .make = unusual_images::md5_checksums,
     .oracle = "xorriso",
     .list_says = {"entries carry MD5 checksums"},
     .copy_says = {"entries carry MD5 checksums, which the editor does not keep", "'/a.txt'"},
     .never_says = "extended attributes"},
    // A damaged UDF part beside whole ISO 9660, Rock Ridge and Joliet trees: passed by, and said;
    // UDF alone, damaged, still fails the open. UDF in blocks of 512 or 4096 bytes is read.
    {.name = "udf_bad_file_entry_checksum_beside_iso9660",
     .make = unusual_images::udf_bad_file_entry_checksum,
     .oracle = "xorriso",
     .list_says = {"UDF part is damaged and is not used", "descriptor tag 261 has a bad tag checksum"},
     .extract_says = {"UDF part is damaged and is not used"},
     .copy_says = {"UDF part is damaged and is not used"}},
    {.name = "udf_folder_loop_beside_iso9660",
     .make = unusual_images::udf_folder_loop,
     .oracle = "xorriso",
     .list_says = {"UDF part is damaged and is not used", "a directory loop"},
     .extract_says = {"a directory loop"},
     .copy_says = {"a directory loop"}},
    // UDF alone, damaged: the damaged entry (or the rest of its folder) is left out and named.
    {.name = "udf_alone_file_entry_damaged",
     .make = unusual_images::udf_alone_file_entry_damaged,
     .oracle = "",
     .list_says = {"1 UDF entry is damaged and was left out: '/a.txt' (file entry at partition 0 block",
                   "bad tag checksum"},
     .extract_says = {"'/a.txt'"},
     .copy_says = {"'/a.txt'", "The saved image will not contain it."},
     .never_says = "UDF part is damaged",
     .extracts = {{"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"}, {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    {.name = "udf_alone_folder_loop",
     .make = unusual_images::udf_alone_folder_loop,
     .oracle = "",
     .list_says = {"'/sub/deep' (the folder at partition 0 block", "lies above itself (a directory loop)"},
     .copy_says = {"'/sub/deep'"},
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"}}},
    {.name = "udf_alone_identifier_tag",
     .make = unusual_images::udf_alone_identifier_tag,
     .oracle = "",
     .list_says = {"'/sub' (its file identifier at byte", "the entries after it could not be read"},
     .copy_says = {"'/sub'"},
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"}}},
    {.name = "udf_alone_name_compression_id",
     .make = unusual_images::udf_alone_name_compression_id,
     .oracle = "",
     .list_says = {"'/' (an entry in it whose name has a bad CS0 compression id (5)"},
     .copy_says = {"bad CS0 compression id"},
     .extracts = {{"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"}, {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    // Fields other readers read past: a file entry's tag recording another location.
    {.name = "udf_alone_file_entry_location",
     .make = unusual_images::udf_alone_file_entry_location,
     .oracle = "",
     .list_says = {"the UDF descriptor (tag 261) at partition 0 block", "records its location as block 0"},
     .copy_says = {"records its location as block 0"},
     .never_says = "left out",
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    {.name = "udf_alone_file_entry_icb_strategy",
     .make = unusual_images::udf_alone_file_entry_icb_strategy,
     .oracle = "",
     .list_says = {"gives ICB strategy 7; it was read as strategy 4"},
     .copy_says = {"gives ICB strategy 7"},
     .never_says = "left out",
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    // A file entry of type 0 ("not specified") is read as the file it holds, as 7z and libudfread do.
    {.name = "udf_alone_file_type_unspecified",
     .make = unusual_images::udf_alone_file_type_unspecified,
     .oracle = "",
     .copy_quiet = true,
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    // A folder whose recorded length is cut short: the identifiers its extents hold after it are read,
    // as 7z and libudfread read them; an empty file's entry typed as a folder is read as that file.
    {.name = "udf_alone_folder_length_short",
     .make = unusual_images::udf_alone_folder_length_short,
     .oracle = "",
     .list_says = {"the UDF folder '/' records a length of 40 bytes, but its extents hold file identifiers after it"},
     .copy_says = {"the UDF folder '/' records a length of 40 bytes"},
     .never_says = "left out",
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    {.name = "udf_alone_empty_file_typed_folder",
     .make = unusual_images::udf_alone_empty_file_typed_folder,
     .oracle = "",
     .list_says = {"the UDF entry '/a.txt' at partition 0 block", "is typed as a folder but holds nothing and is "
                                                                 "named as a file; it was read as an empty file"},
     .copy_says = {"the UDF entry '/a.txt'"},
     .never_says = "left out",
     .extracts = {{"/a.txt", ""}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    // A folder's reserved allocation type: read in the form whose identifiers are sound, where one is.
    {.name = "udf_alone_root_ad_type_reserved",
     .make = unusual_images::udf_alone_root_ad_type_reserved,
     .oracle = "",
     .list_says = {"gives the reserved allocation descriptor type 7; its identifiers are sound when read through "
                   "short allocation descriptors"},
     .copy_says = {"gives the reserved allocation descriptor type 7"},
     .never_says = "left out",
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    {.name = "udf_alone_folder_ad_type_unsound",
     .make = unusual_images::udf_alone_folder_ad_type_unsound,
     .oracle = "",
     .list_says = {"'/sub' (file entry at partition 0 block", "has an unknown allocation descriptor type (7)"},
     .copy_says = {"'/sub'"},
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}}},
    {.name = "udf_alone_name_odd_length",
     .make = unusual_images::udf_alone_name_odd_length,
     .oracle = "",
     .copy_quiet = true,
     .extracts = {{"/\xE6\x84\xAE\xE7\x91\xB8\xEF\xBF\xBD", "/a.txt"},
                  {"/run.sh", "/run.sh"},
                  {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    // Only a folder above itself is a loop: one named twice is shown under both names, as 7z shows it.
    {.name = "udf_alone_folder_reached_twice",
     .make = unusual_images::udf_alone_folder_twice,
     .oracle = "7z",
     .needs = "7z",
     .copy_quiet = true},
    {.name = "mkudffs_hard_disk_empty",
     .make = unusual_images::mkudffs_hard_disk,
     .oracle = "7z",
     .needs = "mkudffs",
     .copy_quiet = true},
    {.name = "mkudffs_hard_disk_with_files",
     .make = "truncate -s 20M \"$ISO\"; mkudffs --media-type=hd \"$ISO\" >/dev/null\n"
             "python3 \"$TOOLS\"/add_udf_files.py \"$ISO\"",
     .oracle = "7z",
     .needs = "mkudffs",
     .copy_quiet = true},
    // The root's reserved allocation type, its identifiers embedded: 7z reads them so too.
    {.name = "mkudffs_root_ad_type_reserved",
     .make = "truncate -s 20M \"$ISO\"; mkudffs --media-type=hd \"$ISO\" >/dev/null\n"
             "python3 \"$TOOLS\"/add_udf_files.py \"$ISO\" && python3 \"$TOOLS\"/damage_udf.py \"$ISO\" "
             "root_ad_type_reserved",
     .oracle = "7z",
     .list_says = {"its identifiers are sound when read as embedded in the entry"},
     .copy_says = {"gives the reserved allocation descriptor type 7"},
     .needs = "mkudffs",
     .never_says = "left out"},
    {.name = "mkudffs_blocks_of_4096_with_files",
     .make = "truncate -s 20M \"$ISO\"; mkudffs --blocksize=4096 \"$ISO\" >/dev/null\n"
             "python3 \"$TOOLS\"/add_udf_files.py \"$ISO\"",
     .oracle = "", // 7z does not read UDF in 4096-byte blocks
     .needs = "mkudffs",
     .copy_quiet = true},
    // The anchor finds the volume, as other readers find it, and the warning says why.
    {.name = "mkudffs_recognition_sequence_spoiled",
     .make = unusual_images::mkudffs_recognition_sequence_spoiled,
     .oracle = "7z",
     .list_says = {"the volume recognition sequence at byte 32768 names no UDF descriptor"},
     .extract_says = {"the UDF volume was read by its anchor"},
     .copy_says = {"the UDF volume was read by its anchor"},
     .needs = "mkudffs"},
    // One entry extract cannot write costs it alone: the others are written, it is named, exit 1.
    {.name = "latin1_rock_ridge_name_too_long_for_the_disk",
     .make = unusual_images::latin1_long_name,
     .oracle = "",
     .extract_status = 1,
     .extract_says = {"not extracted: '/", "the name is too long for the target's file system"},
     .extract_writes = {"a.txt", "run.sh", "sub/b.bin", "sub/deep/c.txt"}},
    {.name = "folder_in_the_way_of_an_extracted_file",
     .make = "mkdir -p x/sub/b.bin && xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\"",
     .oracle = "xorriso",
     .extract_status = 1,
     .extract_says = {"not extracted: '/sub/b.bin': a folder of that name is in the way at "},
     .extract_writes = {"a.txt", "run.sh", "sub/deep/c.txt"},
     .copy_quiet = true},
    {.name = "damaged_zisofs_data",
     .make = unusual_images::damaged_zisofs,
     .oracle = "", // xorriso stops at the damaged file
     .extract_status = 1,
     .extract_says = {"not extracted: '/sub/b.bin': its data in the image cannot be read"},
     .extract_writes = {"a.txt", "run.sh", "sub/deep/c.txt"},
     .copy_status = 1, // a save reads every file
     .copy_says = {"/sub/b.bin", "is damaged"},
     .never_says = ".part"},
    // Spoiled ZF fields and record size of a file whose own header is sound: it is read by that
    // header, as xorriso reads it, and a warning says what was odd.
    {.name = "zisofs_fields_spoiled",
     .make = unusual_images::zisofs_fields_spoiled,
     .oracle = "xorriso",
     .list_says = {"gives a header of 1020 bytes where its own header gives 16 bytes",
                   "its record gives a stored size of ", "it was read as its own header gives"},
     .extract_says = {"it was read as its own header gives"},
     .copy_says = {"it was read as its own header gives"},
     .never_says = "damaged",
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    // Rock Ridge entries without a usable NM (none, a damaged one, or none read at all): the ISO 9660
    // name without its version names them, and every command finds them by it. xorriso reads the
    // name bytes of a flagged or overlong NM; the copy is then checked by the extraction alone.
    {.name = "rock_ridge_nm_unknown_signature",
     .make = XORRISO_WITH_SPOILED_NM("nm-signature"),
     .oracle = "xorriso",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_nm_current_flag",
     .make = XORRISO_WITH_SPOILED_NM("nm-current"),
     .oracle = "",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_nm_parent_flag",
     .make = XORRISO_WITH_SPOILED_NM("nm-parent"),
     .oracle = "",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_nm_too_short",
     .make = XORRISO_WITH_SPOILED_NM("nm-short"),
     .oracle = "xorriso",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_nm_too_long",
     .make = XORRISO_WITH_SPOILED_NM("nm-long"),
     .oracle = "",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_nm_of_length_3",
     .make = XORRISO_WITH_SPOILED_NM("nm-len-3"),
     .oracle = "xorriso",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    {.name = "rock_ridge_first_entry_of_length_3",
     .make = XORRISO_WITH_SPOILED_NM("first-len-3"),
     .oracle = "xorriso",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    // An NM entry of no name bytes names nothing either.
    {.name = "rock_ridge_nm_empty",
     .make = XORRISO_WITH_SPOILED_NM("nm-empty"),
     .oracle = "",
     .copy_quiet = true,
     .extracts = iso9660_named_a_and_sub},
    // The ISO 9660 name of a file without an extension ends in the separator ("NOEXT.;1"), which
    // is no part of the name.
    {.name = "rock_ridge_nm_unknown_on_a_name_without_extension",
     .make = "printf bare > \"$SRC/noext\"\n"
             "xorriso -outdev \"$ISO\" -joliet on -map \"$SRC\" / >/dev/null 2>&1\n"
             "python3 \"$TOOLS\"/spoil_rock_ridge.py nm-signature \"$ISO\" noext",
     .oracle = "xorriso",
     .copy_quiet = true,
     .extracts = {{"/NOEXT", "/noext"},
                  {"/a.txt", "/a.txt"},
                  {"/run.sh", "/run.sh"},
                  {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    {.name = "rock_ridge_tf_long_form", .make = unusual_images::rock_ridge_tf_long_form, .oracle = "xorriso", .copy_quiet = true},
    {.name = "rock_ridge_name_over_1024_bytes",
     .make = unusual_images::rock_ridge_name_over_1024_bytes,
     .oracle = "", // xorriso puts an MD5 of the whole name into the 255 bytes
     .list_says = {"a Rock Ridge name of 1100 bytes (over several NM entries) was cut to its first 255"},
     .extract_says = {"was cut to its first 255"},
     .copy_says = {"was cut to its first 255"},
     .extracts = {{"/" + std::string(255, 'n'), "/a.txt"}, {"/run.sh", "/run.sh"}}},
    // Rock Ridge that cannot be read at all beside a whole Joliet tree: shown through Joliet, and said.
    {.name = "rock_ridge_sp_skip_spoiled",
     .make = unusual_images::rock_ridge_sp_skip_spoiled,
     .oracle = "7z", // xorriso shows the upper-case ISO 9660 names
     .list_says = {"Rock Ridge data could not be read", "shown through its Joliet names"},
     .extract_says = {"Rock Ridge data could not be read"},
     .copy_says = {"Rock Ridge data could not be read", "modes and owners will not be kept"},
     .needs = "7z",
     .extracts = joliet_named},
    {.name = "rock_ridge_sp_check_bytes_spoiled",
     .make = unusual_images::rock_ridge_sp_check_spoiled,
     .oracle = "7z",
     .list_says = {"Rock Ridge data could not be read"},
     .copy_says = {"Rock Ridge data could not be read"},
     .needs = "7z",
     .extracts = joliet_named},
    {.name = "rock_ridge_sp_length_spoiled",
     .make = unusual_images::rock_ridge_sp_length_spoiled,
     .oracle = "xorriso", // reads it through Joliet, as the editor does
     .list_says = {"Rock Ridge data could not be read"},
     .copy_says = {"Rock Ridge data could not be read"},
     .extracts = joliet_named},
    // Reader: child links that loop, record flags that lie, fields other readers look past, no file.
    {.name = "rock_ridge_child_link_loop",
     .make = unusual_images::child_link_loop,
     .oracle = "7z", // xorriso follows the loop without end
     .list_says = {"1 folder was left out because its Rock Ridge child link", "'/a/a/a/a/a/a/a/a'"},
     .extract_says = {"Rock Ridge child link", "'/a/a/a/a/a/a/a/a'"},
     .copy_says = {"Rock Ridge child link", "'/a/a/a/a/a/a/a/a'"},
     .needs = "7z"},
    {.name = "rock_ridge_child_link_to_ancestor_renamed",
     .make = unusual_images::child_link_to_ancestor_renamed,
     .oracle = "7z",
     .list_says = {"Rock Ridge child link", "'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .extract_says = {"'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .copy_says = {"'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .needs = "7z",
     .never_says = "Could not find path"},
    {.name = "rock_ridge_file_flagged_folder",
     .make = unusual_images::rock_ridge_file_flagged_folder,
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "rock_ridge_folder_flag_cleared",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" clear-dir-flag /SUB",
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "iso9660_file_flagged_folder",
     .make = unusual_images::iso9660_file_flagged_folder,
     .oracle = "xorriso", // leaves /A.TXT out without a word
     .list_says = {"1 entry was left out because its directory record is damaged", "'/A.TXT'"},
     .extract_says = {"'/A.TXT'"},
     .copy_says = {"'/A.TXT'"}},
    {.name = "root_length_zero",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-length 0",
     .oracle = "xorriso",
     .list_says = {"records a length of 0 bytes; 2048 were read, as its own dot record gives"},
     .extract_says = {"records a length of 0 bytes"},
     .copy_says = {"records a length of 0 bytes"}},
    {.name = "root_length_huge",
     .make = unusual_images::root_length_huge,
     .oracle = "xorriso",
     .list_says = {"records a length of 2147483647 bytes"},
     .extract_says = {"records a length of 2147483647 bytes"},
     .copy_says = {"records a length of 2147483647 bytes"}},
    {.name = "block_size_zero",
     .make = unusual_images::block_size_zero,
     .oracle = "xorriso",
     .list_says = {"a logical block size of 0 bytes; the image was read in blocks of 2048"},
     .extract_says = {"a logical block size of 0 bytes"},
     .copy_says = {"a logical block size of 0 bytes"}},
    {.name = "block_size_4096",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" block-size 4096",
     .oracle = "xorriso",
     .list_says = {"a logical block size of 4096 bytes"},
     .extract_says = {"a logical block size of 4096 bytes"},
     .copy_says = {"a logical block size of 4096 bytes"}},
    // Extended attribute records before a folder's records, on a folder and on the root.
    {.name = "folder_with_attribute_record",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" attribute-record /SUB",
     .oracle = "xorriso",
     .copy_quiet = true},
    {.name = "root_with_attribute_record",
     .make = unusual_images::root_with_attribute_record,
     .oracle = "xorriso",
     .copy_quiet = true},
    // An attribute length where no attribute record is: the root is read from its extent, which
    // bsdtar reads too; the data of a.txt, shown through Joliet, after the Joliet record's length.
    {.name = "root_attribute_length_spoiled",
     .make = unusual_images::root_attribute_length_spoiled,
     .oracle = "",
     .list_says = {"gives an extended attribute record of 255 blocks, past which none of its records follow"},
     .copy_says = {"gives an extended attribute record of 255 blocks"},
     .never_says = "left out",
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    {.name = "folder_attribute_length_spoiled",
     .make = unusual_images::folder_attribute_length_spoiled,
     .oracle = "",
     .list_says = {"gives an extended attribute record of 1 block, past which none of its records follow"},
     .never_says = "left out",
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    {.name = "iso_file_attribute_length_spoiled",
     .make = unusual_images::iso_file_attribute_length_spoiled,
     .oracle = "xorriso",
     .list_says = {"give extended attribute records of 1 and 0 blocks; each name space reads the data after its own"},
     .copy_says = {"give extended attribute records of 1 and 0 blocks"},
     .never_says = "left out",
     .extracts = {{"/a.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    // Two folder records of one folder: both show it. The Joliet tree still holds /other as it was.
    {.name = "two_folder_records_share_a_folder",
     .make = "mkdir \"$SRC/other\" && echo other > \"$SRC/other/o.txt\" && "
             "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" share-extent /OTHER /SUB",
     .oracle = "xorriso",
     .copy_says = {"1 entry is held only in the image's Joliet names", "'/other/o.txt'"},
     .extracts = {{"/a.txt", "/a.txt"},
                  {"/run.sh", "/run.sh"},
                  {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"},
                  {"/other/b.bin", "/sub/b.bin"},
                  {"/other/deep/c.txt", "/sub/deep/c.txt"}}},
    // A folder record pointing at the folder above it: that folder alone is left out (xorriso
    // reads it without end; 7z shows the Joliet tree, which the copy names).
    {.name = "folder_record_leads_back_up",
     .make = unusual_images::folder_record_leads_back_up,
     .oracle = "7z",
     .list_says = {"1 folder was left out because its directory record leads back to a folder above it",
                   "'/sub/deep'"},
     .extract_says = {"'/sub/deep'"},
     .copy_says = {"'/sub/deep'", "held only in the image's Joliet names"},
     .needs = "7z"},
    // Root records as other readers take them, of the primary and of the Joliet descriptor.
    {.name = "root_record_without_directory_flag",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-flag-cleared primary",
     .oracle = "xorriso",
     .list_says = {"the root record of the primary volume descriptor gives no directory flag"},
     .extract_says = {"gives no directory flag"},
     .copy_says = {"gives no directory flag"}},
    {.name = "root_record_identifier_length_5",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-ident-length primary 5",
     .oracle = "xorriso",
     .list_says = {"gives an identifier length of 5; it was read as the root"},
     .extract_says = {"gives an identifier length of 5"},
     .copy_says = {"gives an identifier length of 5"}},
    {.name = "root_dot_record_named_otherwise",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-dot-name primary 0x41",
     .oracle = "xorriso",
     .list_says = {"the first record of the primary root folder is not named as a dot record"},
     .extract_says = {"not named as a dot record"},
     .copy_says = {"not named as a dot record"}},
    {.name = "root_dot_record_identifier_length_255",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-dot-ident-length primary 255",
     .oracle = "xorriso",
     .list_says = {"the first record of the primary root folder gives an identifier length of 255"},
     .extract_says = {"gives an identifier length of 255"},
     .copy_says = {"gives an identifier length of 255"}},
    // A primary descriptor whose type or "CD001" mark alone is spoiled is still read (7z reads
    // such an image through Joliet; xorriso refuses it).
#define SPOILED_PRIMARY_ROW(row, spoil, says)                                                                          \
    {.name = row,                                                                                                      \
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "                                          \
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" " spoil,                                                 \
     .oracle = "7z",                                                                                                   \
     .list_says = {"the volume descriptor at sector 16 is not marked as a primary one (" says ")"},                    \
     .extract_says = {says},                                                                                           \
     .copy_says = {says},                                                                                              \
     .needs = "7z",                                                                                                    \
     .extracts = {{"/a.txt", "/a.txt"},                                                                                \
                  {"/run.sh", "/run.sh"},                                                                              \
                  {"/sub/b.bin", "/sub/b.bin"},                                                                        \
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}}
    SPOILED_PRIMARY_ROW("primary_descriptor_typed_as_terminator", "pvd-type 255", "its type is 255"),
    SPOILED_PRIMARY_ROW("primary_descriptor_without_its_mark", "pvd-id-spoiled -", "its identifier is not CD001"),
#undef SPOILED_PRIMARY_ROW
    {.name = "joliet_root_record_without_directory_flag",
     .make = "genisoimage -quiet -input-charset utf-8 -J -o \"$ISO\" \"$SRC\" && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-flag-cleared joliet",
     .oracle = "xorriso",
     .list_says = {"the root record of the Joliet volume descriptor gives no directory flag"},
     .extract_says = {"gives no directory flag"},
     .copy_says = {"gives no directory flag"}},
    {.name = "joliet_root_record_identifier_length_3",
     .make = "genisoimage -quiet -input-charset utf-8 -J -o \"$ISO\" \"$SRC\" && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-ident-length joliet 3",
     .oracle = "xorriso",
     .list_says = {"the root record of the Joliet volume descriptor gives an identifier length of 3"}},
    {.name = "joliet_root_dot_record_named_otherwise",
     .make = "genisoimage -quiet -input-charset utf-8 -J -o \"$ISO\" \"$SRC\" && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-dot-name joliet 0x41",
     .oracle = "xorriso",
     .list_says = {"the first record of the Joliet root folder is not named as a dot record"}},
    // An ISO 9660 root that cannot be read: the Joliet tree shows the files.
    {.name = "iso9660_root_unreadable_beside_joliet",
     .make = "genisoimage -quiet -input-charset utf-8 -J -o \"$ISO\" \"$SRC\" && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-extent 0",
     .oracle = "xorriso",
     .list_says = {"the root folder of the primary volume descriptor cannot be read"},
     .extract_says = {"the root folder of the primary volume descriptor cannot be read"},
     .copy_says = {"the root folder of the primary volume descriptor cannot be read"}},
    // A Joliet tree that cannot be read: the ISO 9660 names show the files.
    {.name = "joliet_root_unreadable_beside_iso9660",
     .make = "genisoimage -quiet -input-charset utf-8 -J -o \"$ISO\" \"$SRC\" && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" root-dot-length joliet 0",
     .oracle = "xorriso",
     .list_says = {"the Joliet tree cannot be read", "shown through its ISO 9660 names"},
     .extract_says = {"shown through its ISO 9660 names"},
     .copy_says = {"shown through its ISO 9660 names"}},
    // A folder record without an identifier, whose Rock Ridge entries then cannot be found: left
    // out and named (xorriso shows its files in the root instead).
    {.name = "folder_record_without_identifier",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" name-length /SUB 0",
     .oracle = "",
     .list_says = {"1 entry was left out because the name cannot be used on this system"},
     .extract_says = {"1 entry was left out because the name cannot be used on this system"},
     .copy_says = {"1 entry was left out because the name cannot be used on this system"}},
    // Sound block sizes that the layout, in blocks of 2048, belies.
    {.name = "block_size_512",
     .make = unusual_images::block_size_512,
     .oracle = "xorriso",
     .list_says = {"a logical block size of 512 bytes; the image was read in blocks of 2048"},
     .extract_says = {"a logical block size of 512 bytes"},
     .copy_says = {"a logical block size of 512 bytes"}},
    {.name = "block_size_1024",
     .make = "xorriso -as mkisofs -R -J -o \"$ISO\" \"$SRC\" 2>/dev/null && "
             "python3 \"$TOOLS\"/patch_iso_fields.py \"$ISO\" block-size 1024",
     .oracle = "xorriso",
     .list_says = {"a logical block size of 1024 bytes; the image was read in blocks of 2048"},
     .extract_says = {"a logical block size of 1024 bytes"},
     .copy_says = {"a logical block size of 1024 bytes"}},
    {.name = "fifo",
     .make = unusual_images::fifo,
     .oracle = "",
     .list_status = 1,
     .list_says = {"it is a named pipe (FIFO); an image is read from a file or a disk only"},
     .extract_status = 1,
     .extract_says = {"named pipe (FIFO)"},
     .copy_status = 1,
     .copy_says = {"named pipe (FIFO)"},
     .never_says = "corrupted"},
    {.name = "character_device",
     .make = "ln -s /dev/zero \"$ISO\"",
     .oracle = "",
     .list_status = 1,
     .list_says = {"it is a character device"},
     .extract_status = 1,
     .copy_status = 1,
     .copy_says = {"it is a character device"},
     .never_says = "corrupted"},
    // Names no name space of the save holds whole: said by copy alone, each old name and the new one.
    {.name = "iso9660_level4_names_written_otherwise",
     .make = unusual_images::iso9660_level4_names,
     .oracle = "xorriso",
     .copy_says = {"3 names are written otherwise in the saved image, whose ISO 9660 names cannot hold them whole: ",
                   "'/RUN*.SH' \u2192 '/RUN_.SH'", "'/a b.txt' \u2192 '/A_B.TXT'",
                   "'/a_name_of_more_than_thirty_one_characters.txt' \u2192 '/A_NAME_OF_MORE_THAN_THIRTY.TXT'. The "
                   "saved image will show them under the new names."}},
    {.name = "iso9660_latin1_name_written_otherwise",
     .make = unusual_images::iso9660_latin1_name,
     .oracle = "", // xorriso and 7z show no Latin-1 name
     .copy_says = {"1 name is written otherwise", "'/caf\u00e9.bin' \u2192 '/FILE000.BIN'"}},
    {.name = "joliet_long_name_cut",
     .make = unusual_images::joliet_long_name,
     .oracle = "7z",
     .copy_says = {"1 name is written otherwise in the saved image, whose ISO 9660 and Joliet names cannot hold it "
                   "whole: '/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn.txt' \u2192 "
                   "'/nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn_1.txt'. The saved image will show it "
                   "under the new name."},
     .needs = "7z"},
    // A child link to no folder that can be read costs its placeholder, named; what Joliet holds
    // beneath it is named as lost too, and nothing the save writes is.
    {.name = "rock_ridge_child_link_past_the_end",
     .make = unusual_images::child_link_past_the_end,
     .oracle = "7z", // xorriso refuses the tree
     .list_says = {"1 folder was left out because its Rock Ridge child link leads to no folder that can be read",
                   "'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .extract_says = {"'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .copy_says = {"Rock Ridge child link", "held only in the image's Joliet names",
                   "'/d1/d2/d3/d4/d5/d6/d7/d8/d9/e.txt'"},
     .needs = "7z"},
    {.name = "rock_ridge_child_link_into_a_file",
     .make = unusual_images::child_link_into_a_file,
     .oracle = "7z",
     .list_says = {"leads to no folder that can be read", "'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .copy_says = {"Rock Ridge child link", "'/d1/d2/d3/d4/d5/d6/d7/d8/d9/e.txt'"},
     .needs = "7z"},
    // The relocated folder cannot be read: it is named by the path it is shown at, and the
    // relocation folder stays hidden, as in a sound image.
    {.name = "relocated_folder_without_its_dot_record",
     .make = unusual_images::relocated_folder_without_dot,
     .oracle = "7z",
     .list_says = {"leads to no folder that can be read", "'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .extract_says = {"'/d1/d2/d3/d4/d5/d6/d7/d8'"},
     .copy_says = {"'/d1/d2/d3/d4/d5/d6/d7/d8'", "'/d1/d2/d3/d4/d5/d6/d7/d8/d9/e.txt'"},
     .needs = "7z",
     .never_says = "rr_moved"},
    {.name = "relocated_into_the_root_without_its_dot_record",
     .make = unusual_images::relocated_into_the_root_without_dot,
     .oracle = "7z",
     .list_says = {"leads to no folder that can be read", "'/l1/l2/l3/l4/l5/l6/l7/deep'"},
     .extract_says = {"'/l1/l2/l3/l4/l5/l6/l7/deep'"},
     .copy_says = {"'/l1/l2/l3/l4/l5/l6/l7/deep'", "'/l1/l2/l3/l4/l5/l6/l7/deep/l9/f.txt'"},
     .needs = "7z",
     .never_says = "'/deep'"},
    // A FIFO that a look-up by the folder's name reaches: the folder is left out, and named.
    {.name = "folder_and_fifo_of_one_rock_ridge_name",
     .make = unusual_images::folder_and_fifo_of_one_name,
     .oracle = "",
     .list_says = {"1 entry was left out because it is a second entry stored under that name: '/fifo'"},
     .extract_says = {"'/fifo'"},
     .copy_says = {"'/fifo'. The saved image will not contain it.",
                   "1 symbolic link, device, FIFO or socket is not kept by the editor; the saved image will not "
                   "contain it."},
     .never_says = "Record is not a directory"},
    // The image ends where its last file does: that file is no data outside the volume.
    {.name = "volume_too_small_ending_at_its_last_file",
     .make = unusual_images::volume_too_small_ending_at_its_last_file,
     .oracle = "xorriso",
     .copy_quiet = true,
     .never_says = "after the end of its volume"},
    // A UDF part passed by names the names the image is shown through instead.
    {.name = "udf_damaged_beside_joliet_alone",
     .make = "genisoimage -quiet -input-charset utf-8 -J -udf -o \"$ISO\" \"$SRC\"\n"
             "python3 \"$TOOLS\"/damage_udf.py \"$ISO\" file_entry_tag_checksum",
     .oracle = "xorriso",
     .list_says = {"UDF part is damaged and is not used", "shown through its Joliet names"},
     .copy_says = {"shown through its Joliet names"},
     .never_says = "ISO 9660 names"},
    {.name = "udf_damaged_beside_rock_ridge",
     .make = unusual_images::udf_bad_file_entry_checksum,
     .oracle = "xorriso",
     .list_says = {"shown through its Rock Ridge names"},
     .never_says = "ISO 9660 names"},
    // A Joliet name that cannot be decoded whole is read with U+FFFD for what cannot be decoded (7z
    // reads it otherwise: the copy is checked by the extraction alone).
    {.name = "joliet_lone_surrogate",
     .make = unusual_images::joliet_lone_surrogate,
     .oracle = "",
     .never_says = "left out",
     .extracts = {{"/\xEF\xBF\xBD.txt", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    {.name = "joliet_odd_byte_count",
     .make = unusual_images::joliet_odd_byte_count,
     .oracle = "",
     .never_says = "left out",
     .extracts = {{"/a.tx\xEF\xBF\xBD", "/a.txt"}, {"/run.sh", "/run.sh"}, {"/sub/b.bin", "/sub/b.bin"},
                  {"/sub/deep/c.txt", "/sub/deep/c.txt"}}},
    // A damaged El Torito catalog costs the boot records alone: every file is read, and said.
#define BOOT_CATALOG_ROW(row, kind, oracle_tool, says)                                                                  \
    {.name = row,                                                                                                      \
     .make = unusual_images::kind,                                                                                     \
     .oracle = oracle_tool,                                                                                            \
     .list_says = {"El Torito boot catalog is damaged (" says "), so its boot records cannot be read"},              \
     .extract_says = {"El Torito boot catalog is damaged (" says ")"},                                                \
     .extract_writes = {"boot/grub/grub.cfg", "boot/grub/i386-pc/eltorito.img", "boot.catalog"},                      \
     .copy_says = {"El Torito boot catalog is damaged (" says ")", "will not contain boot records"},                   \
     .needs = unusual_images::grub_rescue,                                                                             \
     .never_says = "contains El Torito boot records"}
    BOOT_CATALOG_ROW("boot_catalog_checksum", boot_catalog_checksum, "xorriso", "its validation entry's checksum is wrong"),
    BOOT_CATALOG_ROW("boot_catalog_key_bytes", boot_catalog_key, "xorriso", "its validation entry is damaged"),
    BOOT_CATALOG_ROW("boot_catalog_zeroed", boot_catalog_zeroed, "xorriso", "its validation entry is damaged"),
    BOOT_CATALOG_ROW("boot_catalog_past_end", boot_catalog_past_end, "", // xorriso refuses the image
                     "it lies at block 2581, past the end of the image"),
#undef BOOT_CATALOG_ROW
};
// clang-format on

#undef XORRISO_WITH_SPOILED_NM

} // namespace unusual_rows
