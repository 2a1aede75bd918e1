// The formula engine Quillet runs in its own JavaScript engine: TeX in, SVG
// out, nothing loaded at run time. esbuild bundles this file with MathJax
// into one ES2017 script at build time.
import {mathjax} from 'mathjax-full/js/mathjax.js';
import {TeX} from 'mathjax-full/js/input/tex.js';
import {SVG} from 'mathjax-full/js/output/svg.js';
import {liteAdaptor} from 'mathjax-full/js/adaptors/liteAdaptor.js';
import {RegisterHTMLHandler} from 'mathjax-full/js/handlers/html.js';
import {AllPackages} from 'mathjax-full/js/input/tex/AllPackages.js';

// Without the first two an unknown macro or a parse error throws, so the
// label can show the formula's source instead of MathJax's error box; proof
// trees need an output of their own; without html a formula carries no
// links, classes or styles, so its SVG holds nothing but shapes.
const left = ['noerrors', 'noundefined', 'bussproofs', 'html'];
const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);
const tex = new TeX({
  packages: AllPackages.filter((name) => !left.includes(name)),
  formatError: (jax, error) => {
    throw error;
  },
});
// Glyphs as plain paths: every formula's SVG stands alone.
const svg = new SVG({fontCache: 'none'});
const page = mathjax.document('', {InputJax: tex, OutputJax: svg});

// em and ex as MathJax measures the surrounding text: sizes come out in ex
// units, half an em each.
const EM = 16;
const EX = 8;

// The formula's SVG markup, with its width, height and depth below the
// baseline in em. Throws an Error with MathJax's message when the TeX is
// not understood.
globalThis.quilletTexToSvg = function (source, display) {
  let node;
  try {
    node = page.convert(String(source), {display: !!display, em: EM, ex: EX, containerWidth: 80 * EM});
  } catch (error) {
    throw new Error(error && error.message ? error.message : String(error));
  }
  const root = adaptor.firstChild(node);
  const exToEm = (value) => (parseFloat(value) || 0) * EX / EM;
  const width = exToEm(adaptor.getAttribute(root, 'width'));
  const height = exToEm(adaptor.getAttribute(root, 'height'));
  const align = /vertical-align:\s*(-?[0-9.]+)ex/.exec(adaptor.getAttribute(root, 'style') || '');
  // QtSvg knows no ex units.
  adaptor.setAttribute(root, 'width', width * EM + 'px');
  adaptor.setAttribute(root, 'height', height * EM + 'px');
  adaptor.removeAttribute(root, 'style');
  return {svg: adaptor.outerHTML(root), width, height, depth: align ? -exToEm(align[1]) : 0};
};
