#pragma once

namespace web {

// The styles every page starts from, as a browser's own: blocks, headings, lists, tables, links. Where the
// engine's own default sheet (litehtml 0.6, include/master.css) has a rule its layout depends on, that rule is
// kept as it wrote it: table row groups are all row groups (0.6 lays out no header or footer group), a
// `table[border]` borders its cells, and hidden form parts are not drawn.
inline constexpr const char* kDefaultStyleSheet = R"css(
html { display: block; }
head, script, style, title, meta, link, template, noscript, param, base, datalist, dialog, applet, area, map
{ display: none; }
[hidden], option, optgroup, input[type="hidden"] { display: none; }
iframe, frame { display: inline-block; border: 2px inset #d0d0d0; }
body { display: block; margin: 8px; line-height: 1.4; color: #222; }
address, article, aside, blockquote, center, dd, details, dir, div, dl, dt, fieldset, figcaption, figure,
footer, form, h1, h2, h3, h4, h5, h6, header, hgroup, hr, main, menu, nav, ol, p, pre, section, summary, ul
{ display: block; }
p, dl, blockquote, figure, pre { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
form { margin-top: 0; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: 0.83em; }
big { font-size: 1.17em; }
sub { vertical-align: sub; font-size: 0.83em; position: relative; top: 0.25em; }
sup { vertical-align: super; font-size: 0.83em; position: relative; top: -0.45em; }
code, kbd, samp, tt, pre, xmp, plaintext, listing { font-family: monospace; }
pre, xmp, plaintext, listing { display: block; white-space: pre; margin-top: 1em; margin-bottom: 1em; }
nobr { white-space: nowrap; }
center { text-align: center; }
a { color: #0645ad; text-decoration: underline; }
a:visited { color: #0645ad; }
hr { border-style: inset; border-width: 1px; border-color: #c0c0c0; margin: 0.5em auto; }
br { display: block; }
br[clear="all"] { clear: both; }
br[clear="left"] { clear: left; }
br[clear="right"] { clear: right; }
img { display: inline-block; }
img[align="right"] { float: right; }
img[align="left"] { float: left; }
ul, ol, menu, dir { margin-top: 1em; margin-bottom: 1em; padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; margin-top: 0; margin-bottom: 0; }
ol ol ul, ol ul ul, ul ol ul, ul ul ul { list-style-type: square; }
ol ol, ul ol { margin-top: 0; margin-bottom: 0; }
li { display: list-item; }
dd { margin-left: 40px; }
table { display: table; border-collapse: separate; border-spacing: 2px;
  border-top-color: gray; border-left-color: gray; border-bottom-color: black; border-right-color: black; }
thead, tbody, tfoot { display: table-row-group; vertical-align: middle; }
col { display: table-column; }
colgroup { display: table-column-group; }
tr { display: table-row; vertical-align: inherit; border-color: inherit; }
td, th { display: table-cell; vertical-align: inherit; border-width: 1px; padding: 1px; }
th { text-align: center; }
td[nowrap], th[nowrap] { white-space: nowrap; }
table[border] { border-style: solid; }
table[border|=0] { border-style: none; }
table[border] td, table[border] th { border-style: solid;
  border-top-color: black; border-left-color: black; border-bottom-color: gray; border-right-color: gray; }
table[border|=0] td, table[border|=0] th { border-style: none; }
caption { display: table-caption; text-align: center; }
input, select, textarea, button { display: inline-block; border: 1px solid #999; padding: 2px 4px; margin: 0;
  line-height: normal; text-indent: 0; text-transform: none; }
)css";

} // namespace web
