import java.io.StringReader;
import java.io.StringWriter;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.time.Duration;
import java.time.LocalDate;
import java.time.ZoneId;
import java.time.ZonedDateTime;
import java.time.format.DateTimeFormatter;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.ConcurrentHashMap;
import java.util.logging.Level;
import java.util.logging.LogRecord;
import java.util.logging.SimpleFormatter;
import java.util.logging.Logger;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.IntStream;
import javax.xml.parsers.DocumentBuilderFactory;
import javax.xml.transform.OutputKeys;
import javax.xml.transform.Transformer;
import javax.xml.transform.TransformerFactory;
import javax.xml.transform.dom.DOMSource;
import javax.xml.transform.stream.StreamResult;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.NodeList;
import org.xml.sax.InputSource;

/**
 * Does the start-up work of a typical application with the standard library alone: reads and
 * writes an XML configuration, sets up logging, dates, collections, streams, formatting and an
 * HTTP request (built, never sent), then prints one line. Started with -Dostrel.training=true it
 * does the same.
 */
public class Startup {
    private static final String SETTINGS = "<settings>"
        + "<entry key='region' value='Europe/Paris'/>"
        + "<entry key='start' value='2024-03-01'/>"
        + "<entry key='days' value='40'/>"
        + "<entry key='endpoint' value='https://example.org/api'/>"
        + "</settings>";

    public static void main(String[] args) throws Exception {
        Logger log = Logger.getLogger("startup");
        log.setLevel(Level.WARNING);
        log.info("not shown");
        String logLine = new SimpleFormatter().format(new LogRecord(Level.INFO, "started"));

        Document doc = DocumentBuilderFactory.newInstance().newDocumentBuilder()
            .parse(new InputSource(new StringReader(SETTINGS)));
        Map<String, String> settings = new TreeMap<>();
        NodeList entries = doc.getElementsByTagName("entry");
        for (int i = 0; i < entries.getLength(); i++) {
            Element entry = (Element) entries.item(i);
            settings.put(entry.getAttribute("key"), entry.getAttribute("value"));
        }

        Transformer transformer = TransformerFactory.newInstance().newTransformer();
        transformer.setOutputProperty(OutputKeys.INDENT, "yes");
        StringWriter written = new StringWriter();
        transformer.transform(new DOMSource(doc), new StreamResult(written));

        ZoneId zone = ZoneId.of(settings.get("region"));
        LocalDate start = LocalDate.parse(settings.get("start"));
        int days = Integer.parseInt(settings.get("days"));
        List<LocalDate> dates = IntStream.range(0, days).mapToObj(start::plusDays)
            .collect(Collectors.toCollection(ArrayList::new));
        Map<Boolean, Long> weekends = dates.stream().collect(Collectors.partitioningBy(
            d -> d.getDayOfWeek().getValue() >= 6, Collectors.counting()));
        ZonedDateTime end = dates.get(dates.size() - 1).atStartOfDay(zone);
        String ending = end.format(DateTimeFormatter.ofPattern("EEEE d MMMM yyyy", Locale.ENGLISH));

        Map<String, Integer> words = new ConcurrentHashMap<>();
        Pattern.compile("\\W+").splitAsStream("one two three two one one")
            .forEach(w -> words.merge(w, 1, Integer::sum));

        HttpRequest request = HttpRequest.newBuilder(URI.create(settings.get("endpoint")))
            .timeout(Duration.ofSeconds(5)).header("Accept", "application/json").GET().build();
        HttpClient.Builder client = HttpClient.newBuilder().connectTimeout(Duration.ofSeconds(2));

        System.out.println(String.format(Locale.ROOT,
            "%d days to %s, %d weekend days, %d words, %d lines of XML, %s %s%s",
            days, ending, weekends.get(true), words.size(), written.toString().split("\\R").length,
            request.method(), request.uri().getHost(),
            client != null && !logLine.isEmpty() ? "" : "?"));
    }
}
