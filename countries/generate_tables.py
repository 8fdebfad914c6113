#!/usr/bin/env python3
"""Writes the country, dialling-plan and number-prefix tables of this folder.

The facts below are kept in the compact form in which they are maintained
(a default and its exceptions per column, prefix ranges a-b); this script
expands them, checks their shape and writes the C++ fragments
VoipCommonTypes.h, CountryRows.inc, PrefixTableA.inc and PrefixTableB.inc.
Run it after changing a table: python3 countries/generate_tables.py
"""
import os
import re
import sys

NAMES = r"""
- Negative values: -14 "ARM-AC like carrier", -13 "Vpn", -12 "SMS Spammers", -10 "Fraud", -6 "Blocked".
- 1 to 99: 4 "Afghanistan", 8 "Albania", 10 "Antarctica", 12 "Algeria", 16 "American Samoa", 20 "Andorra", 24 "Angola", 28 "Antigua and Barbuda", 31 "Azerbaijan", 32 "Argentina", 36 "Australia", 40 "Austria", 44 "Bahamas", 48 "Bahrain", 50 "Bangladesh", 51 "Armenia", 52 "Barbados", 56 "Belgium", 60 "Bermuda", 64 "Bhutan", 68 "Bolivia", 70 "Bosnia and Herzegovina", 72 "Botswana", 74 "Bouvet Island", 76 "Brazil", 84 "Belize", 86 "British Indian Ocean Territory", 90 "Solomon Islands", 92 "Virgin Islands (British)", 96 "Brunei Darussalam".
- 100 to 199: 100 "Bulgaria", 104 "Myanmar", 108 "Burundi", 112 "Belarus", 116 "Cambodia", 120 "Cameroon", 124 "Canada", 132 "Cape Verde", 136 "Cayman Islands", 140 "Central African Republic", 144 "Sri Lanka", 148 "Chad", 152 "Chile", 156 "China", 158 "Taiwan", 162 "Christmas Island", 166 "Cocos (Keeling) Islands", 170 "Colombia", 174 "Comoros", 175 "Mayotte", 178 "Congo", 180 "Congo (Democratic Republic)", 184 "Cook Islands", 188 "Costa Rica", 191 "Croatia", 192 "Cuba", 196 "Cyprus".
- 200 to 299: 203 "Czech Republic", 204 "Benin", 208 "Denmark", 212 "Dominica", 214 "Dominican Republic", 218 "Ecuador", 222 "El Salvador", 226 "Equatorial Guinea", 231 "Ethiopia", 232 "Eritrea", 233 "Estonia", 234 "Faroe Islands", 238 "Falkland Islands (Malvinas)", 239 "South Georgia and the South Sandwich Islands", 242 "Fiji", 246 "Finland", 248 "Aland Islands", 250 "France", 254 "French Guiana", 258 "French Polynesia", 260 "French Southern Territories", 262 "Djibouti", 266 "Gabon", 268 "Georgia", 270 "Gambia", 275 "Palestina", 276 "Germany", 288 "Ghana", 292 "Gibraltar", 296 "Kiribati".
- 300 to 399: 300 "Greece", 304 "Greenland", 308 "Grenada", 312 "Guadeloupe", 316 "Guam", 320 "Guatemala", 324 "Guinea", 328 "Guyana", 332 "Haiti", 334 "Heard Island and Mcdonald Islands", 336 "Vatican City State (Holy See)", 340 "Honduras", 344 "Hong Kong", 348 "Hungary", 352 "Iceland", 356 "India", 360 "Indonesia", 364 "Iran", 368 "Iraq", 372 "Ireland", 376 "Israel", 380 "Italy", 384 "Cote DIvoire", 388 "Jamaica", 392 "Japan", 398 "Kazakhstan".
- 400 to 499: 400 "Jordan", 404 "Kenya", 408 "North Korea", 410 "South Korea", 414 "Kuwait", 417 "Kyrgyzstan", 418 "Laos", 422 "Lebanon", 426 "Lesotho", 428 "Latvia", 430 "Liberia", 434 "Libyan Arab Jamahiriya", 438 "Liechtenstein", 440 "Lithuania", 442 "Luxembourg", 446 "Macao", 450 "Madagascar", 454 "Malawi", 458 "Malaysia", 462 "Maldives", 466 "Mali", 470 "Malta", 474 "Martinique", 478 "Mauritania", 480 "Mauritius", 484 "Mexico", 492 "Monaco", 496 "Mongolia", 498 "Moldavia", 499 "Montenegro".
- 500 to 599: 500 "Montserrat", 504 "Morocco", 508 "Mozambique", 512 "Oman", 516 "Namibia", 520 "Nauru", 524 "Nepal", 528 "Netherlands", 530 "Netherlands Antilles", 531 "Curacao", 533 "Aruba", 534 "Sint Maarten (Dutch Part)", 535 "Bonaire, Sint Eustatius and Saba", 540 "New Caledonia", 548 "Vanuatu", 554 "New Zealand", 558 "Nicaragua", 562 "Niger", 566 "Nigeria", 570 "Niue", 574 "Norfolk Island", 578 "Norway", 580 "Northern Mariana Islands", 581 "United States Minor Outlying Islands", 583 "Micronesia", 584 "Marshall Islands", 585 "Palau", 586 "Pakistan", 591 "Panama", 598 "Papua New Guinea".
- 600 to 699: 600 "Paraguay", 604 "Peru", 608 "Philippines", 612 "Pitcairn", 616 "Poland", 620 "Portugal", 624 "Guinea-Bissau", 626 "Timor-Leste", 630 "Puerto Rico", 634 "Qatar", 638 "Reunion", 642 "Romania", 643 "Russian Federation", 646 "Rwanda", 652 "Saint Barthelemy", 654 "Saint Helena", 659 "Saint Kitts and Nevis", 660 "Anguilla", 662 "Saint Lucia", 663 "Saint Martin (French Part)", 666 "Saint Pierre and Miquelon", 670 "Saint Vincent and the Grenadines", 674 "San Marino", 678 "Sao Tome and Principe", 682 "Saudi Arabia", 686 "Senegal", 688 "Serbia", 690 "Seychelles", 694 "Sierra Leone".
- 700 to 799: 702 "Singapore", 703 "Slovakia", 704 "Vietnam", 705 "Slovenia", 706 "Somalia", 710 "South Africa", 716 "Zimbabwe", 724 "Spain", 728 "South Sudan", 729 "Sudan", 732 "Western Sahara", 736 "Sudan", 740 "Suriname", 744 "Svalbard and Jan Mayen", 748 "Swaziland", 752 "Sweden", 756 "Switzerland", 760 "Syrian Arab Republic", 762 "Tajikistan", 764 "Thailand", 768 "Togo", 772 "Tokelau", 776 "Tonga", 780 "Trinidad and Tobago", 784 "United Arab Emirates", 788 "Tunisia", 792 "Turkey", 795 "Turkmenistan", 796 "Turks and Caicos Islands", 798 "Tuvalu".
- 800 to 899: 800 "Uganda", 804 "Ukraine", 807 "Macedonia", 818 "Egypt", 826 "United Kingdom", 831 "Guernsey", 832 "Jersey", 833 "Isle of Man", 834 "Tanzania", 840 "United States", 850 "Virgin Islands (U.S.)", 854 "Burkina Faso", 858 "Uruguay", 860 "Uzbekistan", 862 "Venezuela", 876 "Wallis and Futuna", 882 "Samoa", 887 "Yemen", 894 "Zambia".
"""

CALLING_CODES = r"""
- 1 to 99: 4 "93", 8 "355", 10 "672", 12 "213", 16 "1684", 20 "376", 24 "244", 28 "1268", 31 "994", 32 "54", 36 "61", 40 "43", 44 "1242", 48 "973", 50 "880", 51 "374", 52 "1246", 56 "32", 60 "1441", 64 "975", 68 "591", 70 "387", 72 "267", 74 "47", 76 "55", 84 "501", 86 "246", 90 "677", 92 "1284", 96 "673".
- 100 to 199: 100 "359", 104 "95", 108 "257", 112 "375", 116 "855", 120 "237", 124 "1", 132 "238", 136 "1345", 140 "236", 144 "94", 148 "235", 152 "56", 156 "86", 158 "886", 162 "61", 166 "61", 170 "57", 174 "269", 175 "269", 178 "242", 180 "243", 184 "682", 188 "506", 191 "385", 192 "53", 196 "357".
- 200 to 299: 203 "420", 204 "229", 208 "45", 212 "1767", 214 "1", 218 "593", 222 "503", 226 "240", 231 "251", 232 "291", 233 "372", 234 "298", 238 "500", 239 "995", 242 "679", 246 "358", 248 "358", 250 "33", 254 "594", 258 "689", 260 "689", 262 "253", 266 "241", 268 "995", 270 "220", 275 "970", 276 "49", 288 "233", 292 "350", 296 "686".
- 300 to 399: 300 "30", 304 "299", 308 "1473", 312 "590", 316 "1671", 320 "502", 324 "224", 328 "592", 332 "509", 334 "672", 336 "39", 340 "504", 344 "852", 348 "36", 352 "354", 356 "91", 360 "62", 364 "98", 368 "964", 372 "353", 376 "972", 380 "39", 384 "225", 388 "1876", 392 "81", 398 "7".
- 400 to 499: 400 "962", 404 "254", 408 "850", 410 "82", 414 "965", 417 "996", 418 "856", 422 "961", 426 "266", 428 "371", 430 "231", 434 "218", 438 "423", 440 "370", 442 "352", 446 "853", 450 "261", 454 "265", 458 "60", 462 "960", 466 "223", 470 "356", 474 "596", 478 "222", 480 "230", 484 "52", 492 "377", 496 "976", 498 "373", 499 "382".
- 500 to 599: 500 "1664", 504 "212", 508 "258", 512 "968", 516 "261", 520 "674", 524 "977", 528 "31", 530 "599", 533 "297", 540 "687", 548 "678", 554 "64", 558 "505", 562 "227", 566 "234", 570 "683", 574 "672", 578 "47", 580 "1670", 581 "1", 583 "691", 584 "692", 585 "680", 586 "92", 591 "507", 598 "675".
- 600 to 699: 600 "595", 604 "51", 608 "63", 612 "64", 616 "48", 620 "351", 624 "245", 626 "670", 630 "1", 634 "974", 638 "262", 642 "40", 643 "7", 646 "250", 652 "358", 654 "290", 659 "1869", 660 "1264", 662 "1758", 663 "1", 666 "508", 670 "1784", 674 "378", 678 "239", 682 "966", 686 "221", 688 "381", 690 "248", 694 "232".
- 700 to 799: 702 "65", 703 "421", 704 "84", 705 "386", 706 "252", 710 "27", 716 "263", 724 "34", 728 "249", 729 "249", 732 "212", 740 "597", 744 "47", 748 "268", 752 "46", 756 "41", 760 "963", 762 "992", 764 "66", 768 "228", 772 "690", 776 "676", 780 "1868", 784 "971", 788 "216", 792 "90", 795 "993", 796 "1649", 798 "688".
- 800 to 899: 800 "256", 804 "380", 807 "389", 818 "20", 826 "44", 831 "44", 832 "44", 833 "44", 834 "255", 840 "1", 850 "1340", 854 "226", 858 "598", 860 "998", 862 "58", 876 "681", 882 "685", 887 "967", 894 "260".
"""

ACCESS_PREFIXES = r"""
- "011" for 29 rows: 16, 28, 44, 52, 60, 92, 124, 136, 212, 214, 254, 308, 316, 388, 500, 548, 580, 583, 584, 585, 630, 659, 660, 662, 670, 780, 796, 840, 850.
- "810" for 9 rows: 112, 239, 268, 398, 643, 762, 795, 804, 860.
- "0" for 132 (Cape Verde) and 882 (Samoa); "15" for 148 (Chad); "119" for 192 (Cuba); "000" for 404 (Kenya); "020" for 480 (Mauritius); "05" for 598 (Papua New Guinea); "19" for 876 (Wallis and Futuna).
"""

TRUNK_PREFIXES = r"""
- empty for 71 rows: 48, 64, 72, 74, 86, 90, 104, 108, 120, 132, 140, 148, 158, 174, 175, 178, 180, 188, 196, 203, 204, 208, 222, 226, 233, 234, 238, 242, 254, 258, 262, 266, 270, 288, 292, 300, 304, 312, 320, 334, 336, 344, 380, 438, 442, 454, 504, 533, 548, 570, 574, 578, 585, 620, 624, 626, 654, 702, 706, 724, 732, 740, 744, 748, 768, 772, 776, 784, 798, 854, 876.
- "1" for 27 rows: 16, 28, 44, 52, 60, 92, 124, 136, 212, 214, 308, 316, 388, 480, 500, 580, 583, 584, 630, 659, 660, 662, 670, 780, 796, 840, 850 (the rows with "011" except 254, 548, 585, and with 480 Mauritius added).
- "8" for 13 rows: 31, 51, 112, 239, 268, 398, 428, 440, 643, 762, 795, 804, 860.
- "7" for 12 (Algeria); "00" for 184 (Cook Islands); "06" for 348 (Hungary); "22" for 430 (Liberia); "21" for 470 (Malta); "01" for 484 (Mexico).
"""

SAME_PREFIXES = r"""
- 1: 1242→44, 1246→52, 1264→660, 1268→28, 1284→92, 1340→850, 1345→136, 1441→60, 1473→308, 1649→796, 1664→500, 1670→580, 1671→316, 1758→662, 1767→212, 1784→670, 1787→630, 1868→780, 1869→659, 1876→388, 1939→630.
- 2: 20→818, 212→504, 213→12, 216→788, 218→434, 220→270, 221→686, 222→478, 223→466, 224→324, 225→384, 226→854, 227→562, 228→768, 229→204, 230→480, 231→430, 232→694, 233→288, 234→566, 235→148, 236→140, 237→120, 238→132, 239→678, 240→226, 241→266, 242→178, 243→180, 244→24, 245→624, 246→86, 248→690, 250→646, 251→231, 252→706, 253→262, 254→404, 255→834, 256→800, 257→108, 258→508, 260→894, 261→450, 263→716, 264→516, 265→454, 266→426, 267→72, 268→748, 269→174, 27→710, 290→654, 291→232, 297→533, 298→234, 299→304.
- 3: 30→300, 31→528, 32→56, 33→250, 34→724, 350→292, 351→620, 352→442, 353→372, 354→352, 355→8, 356→470, 357→196, 358→246, 359→100, 36→348, 370→440, 371→428, 372→233, 373→498, 374→51, 375→112, 376→20, 377→492, 378→674, 379→336, 380→804, 381→688, 382→499, 385→191, 386→705, 387→70, 389→807, 39→380.
- 4: 40→642, 41→756, 420→203, 421→703, 423→438, 43→40, 44→826, 45→208, 46→752, 47→578, 48→616, 49→276.
- 5: 500→238, 501→84, 502→320, 503→222, 504→340, 505→558, 506→188, 507→591, 508→666, 509→332, 51→604, 52→484, 53→192, 54→32, 55→76, 56→152, 57→170, 58→862, 590→312, 591→68, 592→328, 593→218, 594→254, 595→600, 596→474, 597→740, 598→858, 599→530.
- 6: 60→458, 61→36, 62→360, 63→608, 64→554, 65→702, 66→764, 670→626, 673→96, 674→520, 675→598, 676→776, 677→90, 678→548, 679→242, 680→585, 681→876, 682→184, 683→570, 685→882, 686→296, 687→540, 688→798, 689→258, 690→772, 691→583, 692→584.
- 8: 81→392, 82→410, 84→704, 850→408, 852→344, 853→446, 855→116, 856→418, 86→156, 880→50, 886→158.
- 9: 90→792, 91→356, 92→586, 93→4, 94→144, 95→104, 960→462, 961→422, 962→400, 963→760, 964→368, 965→414, 966→682, 967→887, 968→512, 971→784, 973→48, 974→634, 975→64, 976→496, 977→524, 98→364, 992→762, 993→795, 994→31, 995→268, 996→417, 998→860.
"""

DIFFERING_PREFIXES = r"""
| 10 Antarctica | 67210-67213 | 672 |
| 16 American Samoa | 1684, 684 | 1684 |
| 124 Canada | 1204, 1226, 1249, 1250, 1289, 1306, 1343, 1354, 1365, 1387, 1403, 1416, 1418, 1431, 1437, 1438, 1450, 1460, 1474, 1506, 1514, 1519, 1579, 1581, 1587, 1600, 1604, 1613, 1639, 1647, 1705, 1709, 1778, 1780, 1807, 1819, 1825, 1867, 1871, 1873, 1879, 1902, 1905, 1942 | 1204, 1226, 1250, 1289, 1306, 1403, 1416, 1418, 1438, 1450, 1506, 1514, 1519 |
| 162 Christmas Island | none | 616724, 619164 |
| 166 Cocos (Keeling) Islands | none | 6189162, 619162 |
| 175 Mayotte | 262269, 262639 | none |
| 214 Dominican Republic | 1809, 1829, 1849 | 1809, 1829 |
| 275 Palestina | 970, 97222, 97232, 97242, 97256, 97259, 97282, 97292 | 970 |
| 376 Israel | 97205, 97206, 9721, 97220, 97221, 97223-97229, 97240, 97246, 97248-97255, 97257, 97258, 9726, 9727, 97286, 97288, 97289, 97291, 97297-97299 | 972 |
| 398 Kazakhstan | 7700-7702, 7705, 7707, 771, 772, 7760, 7762-7764, 7771, 7775, 7777 | none |
| 574 Norfolk Island | 6723 | none |
| 612 Pitcairn | none | 693 |
| 638 Reunion | 262262, 262692, 262693 | 262 |
| 643 Russian Federation | 70-76, 7704, 773-775, 7761, 778, 779, 78, 79 | 7 |
| 728 South Sudan | none | 211 |
| 729 Sudan | 249 | none |
| 736 Sudan | none | 249 |
| 833 Isle of Man | none | 441624 |
| 840 United States | 1150, 1177, 1198, 1201-1203, 1205-1209, 121, 1220, 1221, 1223-1225, 1227-1229, 123, 1240, 1241, 1243-1245, 1247, 1248, 1251-1263, 1265-1267, 1269, 127, 1280-1283, 1285-1288, 1300-1305, 1307-1321, 1323-1328, 1330-1332, 1334-1339, 1341, 1347, 1348, 1350-1353, 1356, 1358, 1360, 1361, 1363, 1364, 1369, 1380-1386, 1389, 1401, 1402, 1404-1415, 1417, 1419-1421, 1423-1426, 1429, 1430, 1432, 1434, 1435, 1439, 1440, 1442, 1443, 1445-1449, 1456, 1458, 1459, 1461, 1463-1465, 1469, 1470, 1475, 1478-1484, 1486, 1500-1505, 1507-1513, 1515-1518, 1520, 1530-1536, 1538-1542, 1544, 1545, 1547, 1550-1567, 1570-1575, 1577, 1578, 1580, 1582-1586, 1588, 1589, 1601-1603, 1605-1612, 1614-1621, 1623, 1624, 1626-1628, 1630, 1631, 1636, 1640, 1641, 1646, 1648, 1650, 1651, 1654, 1656, 1657, 1659-1663, 1665, 1667-1669, 1672, 1673, 1676, 1678-1682, 1686, 1689, 1700-1704, 1706-1708, 171, 1720, 1721, 1724, 1726, 1727, 1730-1732, 1734, 1736, 1737, 1740, 1741, 1743, 1745-1747, 1749-1752, 1754, 1757, 1760-1765, 1768-1770, 1772-1776, 1779, 1781, 1785, 1786, 1789, 1800-1806, 1808, 1810-1818, 1820-1824, 1826-1828, 1830-1835, 1838-1840, 1843-1848, 1850, 1853, 1855-1866, 1870, 1872, 1877, 1878, 1880-1889, 1900, 1901, 1903, 1904, 1906-1921, 1924, 1925, 1928-1932, 1935-1938, 1940, 1941, 1943, 1945-1949, 1951-1954, 1956-1959, 1970-1975, 1978-1987, 1989 | 1, 1201-1203, 1205-1209, 121, 1220, 1221, 1223-1225, 1227-1229, 123, 1241, 1243-1245, 1247-1249, 1251-1263, 1265-1267, 1269, 127, 1280-1283, 1285-1288, 1300-1305, 1307-1309, 131-133, 1341, 1343, 1347, 1348, 135, 136, 138, 1401, 1402, 1404-1415, 1417, 1419, 142, 1430-1437, 1439, 1440, 1442, 1443, 1445-1449, 1456, 1458, 1459, 146, 1474, 1475, 1478, 1479, 148, 1500-1505, 1507-1513, 1515-1518, 152, 153, 1540-1542, 1544, 1545, 1547, 155-158 |
"""

PLAN_KINDS = r"""
- 2 for 54 rows: 20, 48, 64, 72, 86, 90, 104, 108, 120, 132, 140, 148, 158, 174, 175, 178, 188, 204, 208, 222, 226, 234, 238, 242, 254, 258, 262, 266, 270, 288, 292, 304, 312, 336, 428, 454, 504, 533, 548, 585, 598, 624, 626, 654, 706, 732, 740, 748, 768, 772, 776, 798, 854, 876.
- 4 for 6 rows: 10, 248, 652, 663, 831, 832.
"""

# Values that name a country but have no dialling plan.
WITHOUT_PLAN = {531, 534, 535, 736}

# Lower-case alpha-2 codes; 530 and 736 keep the codes they had before
# they were withdrawn.
ALPHA2 = """
4:af 8:al 10:aq 12:dz 16:as 20:ad 24:ao 28:ag 31:az 32:ar 36:au 40:at 44:bs 48:bh 50:bd 51:am 52:bb 56:be
60:bm 64:bt 68:bo 70:ba 72:bw 74:bv 76:br 84:bz 86:io 90:sb 92:vg 96:bn 100:bg 104:mm 108:bi 112:by
116:kh 120:cm 124:ca 132:cv 136:ky 140:cf 144:lk 148:td 152:cl 156:cn 158:tw 162:cx 166:cc 170:co
174:km 175:yt 178:cg 180:cd 184:ck 188:cr 191:hr 192:cu 196:cy 203:cz 204:bj 208:dk 212:dm 214:do
218:ec 222:sv 226:gq 231:et 232:er 233:ee 234:fo 238:fk 239:gs 242:fj 246:fi 248:ax 250:fr 254:gf
258:pf 260:tf 262:dj 266:ga 268:ge 270:gm 275:ps 276:de 288:gh 292:gi 296:ki 300:gr 304:gl 308:gd
312:gp 316:gu 320:gt 324:gn 328:gy 332:ht 334:hm 336:va 340:hn 344:hk 348:hu 352:is 356:in 360:id
364:ir 368:iq 372:ie 376:il 380:it 384:ci 388:jm 392:jp 398:kz 400:jo 404:ke 408:kp 410:kr 414:kw
417:kg 418:la 422:lb 426:ls 428:lv 430:lr 434:ly 438:li 440:lt 442:lu 446:mo 450:mg 454:mw 458:my
462:mv 466:ml 470:mt 474:mq 478:mr 480:mu 484:mx 492:mc 496:mn 498:md 499:me 500:ms 504:ma 508:mz
512:om 516:na 520:nr 524:np 528:nl 530:an 531:cw 533:aw 534:sx 535:bq 540:nc 548:vu 554:nz 558:ni
562:ne 566:ng 570:nu 574:nf 578:no 580:mp 581:um 583:fm 584:mh 585:pw 586:pk 591:pa 598:pg 600:py
604:pe 608:ph 612:pn 616:pl 620:pt 624:gw 626:tl 630:pr 634:qa 638:re 642:ro 643:ru 646:rw 652:bl
654:sh 659:kn 660:ai 662:lc 663:mf 666:pm 670:vc 674:sm 678:st 682:sa 686:sn 688:rs 690:sc 694:sl
702:sg 703:sk 704:vn 705:si 706:so 710:za 716:zw 724:es 728:ss 729:sd 732:eh 736:sd 740:sr 744:sj
748:sz 752:se 756:ch 760:sy 762:tj 764:th 768:tg 772:tk 776:to 780:tt 784:ae 788:tn 792:tr 795:tm
796:tc 798:tv 800:ug 804:ua 807:mk 818:eg 826:gb 831:gg 832:je 833:im 834:tz 840:us 850:vi 854:bf
858:uy 860:uz 862:ve 876:wf 882:ws 887:ye 894:zm
"""

# Enumerator names where the one derived from the English name would clash.
ENUMERATOR_OVERRIDES = {736: "SudanWithdrawn"}

# Order of the four-digit rows of the other North American countries, which
# table B tries right after its six- and seven-digit rows.
TABLE_B_NANP_ORDER = """1264 1268 1242 1246 1441 1284 1767 1809 1829 1473 1671 1876 1664 1670 1869
1758 1784 1868 1649 1340 1787 1939 1345 1684""".split()

# Table B's prefixes that occur twice, with the country of the second
# (never reached) row; the first row keeps its place.
TABLE_B_SECOND_COPIES = {"269": 175, "672": 574, "995": 239, "7": 398}
NANP_DOUBLED = "1242 1246 1264 1268 1284 1340 1345 1441 1473".split()


def fail(message):
    sys.exit("generate_tables.py: " + message)


def check(condition, message):
    if not condition:
        fail(message)


def numbers(text):
    return [int(n) for n in re.findall(r"-?\d+", text)]


def parse_exceptions(block, column):
    """Lines of the form '"X" for N rows: a, b, c' or '"X" for a (Name)'."""
    result = {}
    for line in block.strip().splitlines():
        line = re.sub(r"\([^)]*\)", "", line.lstrip("- ").rstrip("."))
        for part in line.split(";"):
            match = re.match(r'\s*(?:"(\d*)"|(empty)|(\d+)) for (?:(\d+) rows:)?(.*)$', part)
            check(match, f"{column}: cannot read '{part}'")
            value = match.group(1) if match.group(1) is not None else (match.group(3) or "")
            rows = numbers(match.group(5))
            if match.group(4):
                check(len(rows) == int(match.group(4)), f"{column}: '{value}' lists {len(rows)} rows")
            for row in rows:
                check(row not in result, f"{column}: row {row} given twice")
                result[row] = value
    return result


def expand(cell):
    """'1201-1203, 121' -> ['1201', '1202', '1203', '121']; 'none' -> []."""
    if cell.strip() == "none":
        return []
    prefixes = []
    for item in (i.strip() for i in cell.split(",")):
        if "-" in item:
            low, high = item.split("-")
            check(len(low) == len(high) and int(low) < int(high), f"bad range {item}")
            prefixes += [str(n).zfill(len(low)) for n in range(int(low), int(high) + 1)]
        else:
            check(item.isdigit(), f"bad prefix {item}")
            prefixes.append(item)
    return prefixes


def enumerator(value, name):
    if value in ENUMERATOR_OVERRIDES:
        return ENUMERATOR_OVERRIDES[value]
    words = re.split(r"[^A-Za-z0-9]+", name)
    return "".join(w[0].upper() + w[1:] for w in words if w)


def c_string(text):
    check(all(32 <= ord(c) < 127 and c not in '"\\' for c in text), f"text needs escaping: {text}")
    return '"' + text + '"'


def build_countries():
    names = {int(v): n for v, n in re.findall(r'(-?\d+) "([^"]*)"', NAMES)}
    check(len(names) == 256, f"{len(names)} names")
    check(sorted(v for v in names if v < 0) == [-14, -13, -12, -10, -6], "negative values")
    alpha2 = {int(v): c for v, c in (p.split(":") for p in ALPHA2.split())}
    check(sorted(alpha2) == sorted(v for v in names if v >= 0), "alpha-2 codes do not cover the names")
    check(all(re.fullmatch("[a-z]{2}", c) for c in alpha2.values()), "alpha-2 codes")

    codes = {int(v): c for v, c in re.findall(r'(\d+) "(\d+)"', CALLING_CODES)}
    check(len(codes) == 247, f"{len(codes)} calling codes")
    check(set(codes) == {v for v in names if v >= 0} - WITHOUT_PLAN, "plan rows")
    check(all(1 <= len(c) <= 4 for c in codes.values()), "calling code length")

    access = parse_exceptions(ACCESS_PREFIXES, "access prefix")
    trunk = parse_exceptions(TRUNK_PREFIXES, "trunk prefix")
    kinds = {row: int(kind) for row, kind in parse_exceptions(PLAN_KINDS, "plan kind").items()}
    for column in (access, trunk, kinds):
        check(set(column) <= set(codes), "exception for a value without a plan")

    rows = []
    for value in sorted(names):
        plan = None
        if value in codes:
            plan = (access.get(value, "00"), trunk.get(value, "0"), codes[value], kinds.get(value, 1))
        rows.append((value, names[value], alpha2.get(value), plan))
    kind_counts = [sum(1 for r in rows if r[3] and r[3][3] == k) for k in (1, 2, 4)]
    check(kind_counts == [187, 54, 6], f"plan kinds {kind_counts}")
    return rows


def build_prefix_tables(countries):
    same = [(p, int(c)) for p, c in re.findall(r"(\d+)→(\d+)", SAME_PREFIXES)]
    check(len(set(c for _, c in same)) == 217, "countries with the same rows in both tables")
    table_a = list(same)
    table_b_rows = list(same)
    differing = 0
    for line in DIFFERING_PREFIXES.strip().splitlines():
        cells = [c.strip() for c in line.strip("| \n").split("|")]
        check(len(cells) == 3, f"cannot read '{line[:40]}'")
        country = int(cells[0].split()[0])
        check(country in countries, f"unknown country {country}")
        table_a += [(p, country) for p in expand(cells[1])]
        table_b_rows += [(p, country) for p in expand(cells[2])]
        differing += 1
    check(differing == 19, f"{differing} countries differ")

    table_a.sort()
    prefixes = [p for p, _ in table_a]
    check(len(prefixes) == 820 and len(set(prefixes)) == 820, f"table A: {len(prefixes)} rows")
    lengths = [sum(1 for p in prefixes if len(p) == n) for n in range(2, 7)]
    check(lengths == [53, 167, 554, 41, 5], f"table A lengths {lengths}")
    for shorter, longer in zip(prefixes, prefixes[1:]):
        check(not longer.startswith(shorter), f"table A: {longer} begins with {shorter}")

    check(len(set(p for p, _ in table_b_rows)) == len(table_b_rows), "table B: unexpected double")
    by_prefix = dict(table_b_rows)
    nanp = [(p, by_prefix[p]) for p in TABLE_B_NANP_ORDER]
    long_rows = sorted((r for r in table_b_rows if len(r[0]) >= 6), key=lambda r: (-len(r[0]), r[0]))
    north_america = sorted(r for r in table_b_rows
                           if r[0].startswith("1") and 3 <= len(r[0]) <= 4 and r[0] not in TABLE_B_NANP_ORDER)
    north_america += [(p, by_prefix[p]) for p in NANP_DOUBLED]
    north_america.sort()
    rest = []
    for length in (3, 2, 1):
        for prefix, country in sorted(r for r in table_b_rows if len(r[0]) == length and r not in north_america):
            rest.append((prefix, country))
            if prefix in TABLE_B_SECOND_COPIES:
                rest.append((prefix, TABLE_B_SECOND_COPIES[prefix]))
    table_b = long_rows + nanp + north_america + rest
    check(len(north_america) == 164, f"table B: {len(north_america)} rows from 1201 to 158")
    check(len(table_b) == 403, f"table B: {len(table_b)} rows")
    lengths = [sum(1 for p, _ in table_b if len(p) == n) for n in range(1, 8)]
    check(lengths == [3, 44, 181, 170, 0, 4, 1], f"table B lengths {lengths}")
    # The first row that fits must be one of the longest that fit.
    for i, (prefix, _) in enumerate(table_b):
        for earlier, _ in table_b[:i]:
            check(not prefix.startswith(earlier) or prefix == earlier,
                  f"table B: {earlier} stands before the longer {prefix}")
    return table_a, table_b


HEADER_NOTE = "// Written by generate_tables.py in this folder; change the script, not this file.\n"


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def write_outputs(folder, countries, table_a, table_b):
    enum_lines = []
    for value, name, _, _ in countries:
        enum_lines.append(f"        {enumerator(value, name)} = {value},")
    platforms = ["pfWindowsDesktop", "pfIOS", "pfAndroid", "pfSymbian", "pfBlackBerry", "pfWindowsPhone7",
                 "pfZeriDarevoMac", "pfWindowsMobile", "pfWindowsPhone8", "pfWindowsRT", "pfHTML"]
    platform_lines = [f"        {name} = {value}," for value, name in enumerate(platforms, 1)]
    names = [line.split('=')[0].strip() for line in enum_lines + platform_lines]
    check(len(set(names)) == len(names), "enumerator clash")
    write(os.path.join(folder, "VoipCommonTypes.h"), f"""#pragma once
{HEADER_NOTE}#include <cstdint>

namespace Zeq::Ng {{

// Types shared by the client and the service's messages.
struct CVoipCommonTypes
{{
    // A country as its ISO 3166-1 numeric code; the negative values are
    // categories of accounts. 0 and every value not listed name no country.
    enum ECountry : int32_t {{
        NoCountry = 0,
{chr(10).join(enum_lines)}
    }};

    // The platform a client runs on, as the service's messages carry it.
    enum EPlatform : int32_t {{
{chr(10).join(platform_lines)}
    }};

    // A language as its two lower-case ISO 639 letters, first * 256 + second.
    enum ELanguage : int32_t {{}};
}};

}} // namespace Zeq::Ng
""")

    kind_names = {1: "DialingPlanStandard", 2: "DialingPlanNoTrunkPrefix", 4: "DialingPlanShared"}
    lines = []
    for value, name, iso, plan in countries:
        iso_text = c_string(iso) if iso else "nullptr"
        if plan:
            access, trunk, code, kind = plan
            plan_text = f"{c_string(access)}, {c_string(trunk)}, {c_string(code)}, {kind_names[kind]}"
        else:
            plan_text = '"00", "0", "", DialingPlanNone'
        lines.append(f"{{{value}, {c_string(name)}, {iso_text}, {plan_text}}},")
    write(os.path.join(folder, "CountryRows.inc"),
          HEADER_NOTE + "// value, English name, alpha-2 code, access prefix, trunk prefix, calling code, plan kind\n"
          + "\n".join(lines) + "\n")

    for file_name, table in (("PrefixTableA.inc", table_a), ("PrefixTableB.inc", table_b)):
        rows = [f'{{"{p}", {len(p)}, {c}}},' for p, c in table]
        write(os.path.join(folder, file_name), HEADER_NOTE + "\n".join(rows) + "\n")


def main():
    countries = build_countries()
    table_a, table_b = build_prefix_tables({v for v, _, _, _ in countries})
    write_outputs(os.path.dirname(os.path.abspath(__file__)), countries, table_a, table_b)


if __name__ == "__main__":
    main()
